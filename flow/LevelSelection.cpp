/*
 * Carries a level choice from menu to mode scene through the store. A selection screen compares
 * the id with its unlocked count, saves it under the mode's key and asks the scene loader service
 * for the scene. There, the mode's loader reads the same key and activates the matching entry of
 * Levels.
 */
#include "flow/LevelSelection.hpp"

#include <cstddef>

#include "engine/Runtime.hpp"
#include "flow/LoadingScreen.hpp"
#include "sdk/SceneLoader.hpp"

namespace level_selection {

void hide_locks(const std::vector<engine::ObjectRef>& locks, int count) {
    // A count of 5 with 3 locks hides 0 to 2; a count of zero or less hides none.
    for (int i = 0; i < count && i < static_cast<int>(locks.size()); ++i)
        engine::set_active(locks[i], false);
}

void load_behind_loading_screen(engine::Component& from, const std::string& scene) {
    auto* loader = from.runtime().service<sdk::SceneLoader>();
    if (!loader) {
        from.log().error("No scene loader to load '" + scene + "' with");
        return;
    }
    loader->load(scene);
}

void reload_current_scene(engine::Component& from) {
    from.runtime().load_scene(from.runtime().active_scene());
}

}  // namespace level_selection

void LevelSelectScreen::read_count_and_unlock(const char* count_key) {
    temp = store().get_int(count_key);
    level_selection::hide_locks(Locks, temp);
}

void MissionSelectScreen::select(int id, int count, const char* index_key, const char* scene) {
    if (id >= count) return;  // a locked level
    tempID = id;
    // A level without a mission text keeps the text shown before.
    std::string mission = loadyazi ? loadyazi->text : std::string();
    // yazi may be shorter than the level list, so the id is checked against its size too.
    if (id >= 0 && id < static_cast<int>(yazi.size())) mission = yazi[id];
    if (auto* text = loadyazi.get()) text->text = mission;
    store().set_int(index_key, id);
    level_selection::load_behind_loading_screen(*this, scene);
    // The loading screen is made and shown by the load itself, so the text goes there after.
    LoadingScreen::ShowMission(runtime(), mission);
}

void ModeLevelLoader::activate_stored_level(const char* index_key) {
    // Every level goes off first, so the result doesn't depend on which ones the scene had active.
    for (const auto& level : Levels) engine::set_active(level, false);
    int index = store().get_int(index_key);
    if (index >= 0 && index < static_cast<int>(Levels.size()))
        engine::set_active(Levels[index], true);
}
