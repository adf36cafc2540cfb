// What the level selection screens and the mode-scene loaders share: hiding the lock
// overlays of unlocked levels, loading a mode scene behind the loading screen, reloading the
// menu scene, and the loaders' "switch on the stored level".
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

namespace level_selection {

// Deactivates locks[i] for every i below count; indices past the list are skipped.
void hide_locks(const std::vector<engine::ObjectRef>& locks, int count);
// Loads the scene through the scene-loader package (its loading screen and transition).
void load_behind_loading_screen(engine::Component& from, const std::string& scene);
// Loads the active scene again by name, at the end of the frame.
void reload_current_scene(engine::Component& from);

}  // namespace level_selection

// The fields and start step of LevelSelect, LevelSelectUcak and LevelSelectSniper; each of
// them adds its own handlers.
class LevelSelectScreen : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Locks;  // one lock overlay per level button
    int temp = 0;                          // unlocked count, read at start
    engine::ObjectRef currentMenu;
    engine::ObjectRef nextMenu;
    engine::ObjectRef selectDialog;
    engine::ObjectRef loading;
    int tempID = 0;  // the chosen level

  protected:
    // Reads the unlocked count into temp and hides the locks of the unlocked levels.
    void read_count_and_unlock(const char* count_key);

    template <class T>
    static void describe_fields(engine::Schema<T>& s) {
        using Objects = std::vector<engine::ObjectRef>;
        s.template field<Objects>("Locks", &LevelSelectScreen::Locks)
            .template field<int>("temp", &LevelSelectScreen::temp)
            .template field<engine::ObjectRef>("currentMenu", &LevelSelectScreen::currentMenu)
            .template field<engine::ObjectRef>("nextMenu", &LevelSelectScreen::nextMenu)
            .template field<engine::ObjectRef>("selectDialog", &LevelSelectScreen::selectDialog)
            .template field<engine::ObjectRef>("loading", &LevelSelectScreen::loading)
            .template field<int>("tempID", &LevelSelectScreen::tempID);
    }
};

// The fields and selection of levelucak and levelsniper, the screens that show the chosen
// level's mission text on the loading screen. Each keeps its unlocked count in a field of its
// own name (tempx, temp), described between Locks and currentMenu.
class MissionSelectScreen : public engine::Component {
  public:
    std::vector<std::string> yazi;       // mission text per level
    engine::Ref<engine::Text> loadyazi;  // the text on the loading screen
    std::vector<engine::ObjectRef> Locks;
    engine::ObjectRef currentMenu;
    engine::ObjectRef nextMenu;
    engine::ObjectRef selectDialog;
    engine::ObjectRef loading;
    int tempID = 0;

  protected:
    // With id below count: remembers it, shows its mission text, stores it under index_key
    // and loads the scene behind the loading screen. A locked id does nothing.
    void select(int id, int count, const char* index_key, const char* scene);

    template <class T>
    static void describe_fields(engine::Schema<T>& s, const char* count_name, int T::*count) {
        using Objects = std::vector<engine::ObjectRef>;
        s.template field<std::vector<std::string>>("yazi", &MissionSelectScreen::yazi)
            .template field<engine::Ref<engine::Text>>("loadyazi", &MissionSelectScreen::loadyazi)
            .template field<Objects>("Locks", &MissionSelectScreen::Locks)
            .field(count_name, count)
            .template field<engine::ObjectRef>("currentMenu", &MissionSelectScreen::currentMenu)
            .template field<engine::ObjectRef>("nextMenu", &MissionSelectScreen::nextMenu)
            .template field<engine::ObjectRef>("selectDialog", &MissionSelectScreen::selectDialog)
            .template field<engine::ObjectRef>("loading", &MissionSelectScreen::loading)
            .template field<int>("tempID", &MissionSelectScreen::tempID);
    }
};

// The loaders of the mode scenes: on start every level goes off, then the one whose index is
// stored under the mode's key comes on.
class ModeLevelLoader : public engine::Component {
  public:
    std::vector<engine::ObjectRef> Levels;  // one per level, in index order

  protected:
    void activate_stored_level(const char* index_key);

    template <class T>
    static void describe_fields(engine::Schema<T>& s) {
        s.template field<std::vector<engine::ObjectRef>>("Levels", &ModeLevelLoader::Levels);
    }
};
