/*
 * Opens or closes the grid's buttons by a stored count, and hands the chosen level to the next
 * scene through the store. on_create writes the count before on_start reads it.
 */
#include "flow/levelaraba.hpp"

#include "engine/Runtime.hpp"
#include "flow/LevelSelection.hpp"

void levelaraba::on_create() { store().set_int("levelaraba", 1); }

void levelaraba::on_start() {
    int reached = store().get_int("levelaraba");
    for (int i = 0; i < static_cast<int>(levelButtons.size()); ++i) {
        // Button i stands for level i + 1. With reached at 1, i = 0 gives 1 <= 1 and is left
        // alone, while i = 1 gives 2 and is disabled.
        if (i + 1 <= reached) continue;
        if (auto* button = levelButtons[i].get()) button->interactable = false;
        if (i < static_cast<int>(locks.size())) engine::set_active(locks[i], false);
    }
}

void levelaraba::levelsec(int id) {
    // Stored before the load is requested, so the id is in place when "sehir" starts.
    store().set_int("arabalevelID", id);
    level_selection::load_behind_loading_screen(*this, "sehir");
}

void levelaraba::test() {
    store().set_int("levelaraba", store().get_int("levelaraba") + 1);
    store().flush();
    level_selection::reload_current_scene(*this);
}

void levelaraba::describe(engine::Schema<levelaraba>& s) {
    s.field("levelButtons", &levelaraba::levelButtons)
        .field("locks", &levelaraba::locks)
        .field("levelReached", &levelaraba::levelReached)
        .handler("levelsec", &levelaraba::levelsec)
        .handler("test", &levelaraba::test);
}

CURBSIDE_COMPONENT(levelaraba)
