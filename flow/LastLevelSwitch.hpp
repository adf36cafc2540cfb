// The shape of the three last-level switches (car, plane, sniper): a saved flag, set once
// the mode's last level has been reached, picks which of two variants of a screen shows.
//
// The last level counts as reached as soon as it is the level on display, however the player
// got there (level selection, a skip, a replay): its panels then never offer a skip past it
// into a mode scene with no level left to show.
//
// Each mode's switch is a thin named class over a row of LastLevelModes:
//   class sonlevel : public LastLevelSwitch<sonlevel, CarLastLevel> {};
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "flow/LevelSelection.hpp"

// What differs between the modes: the flag's key and the mode's level-index key.
struct CarLastLevel {
    static constexpr const char* flag = "arabason";
    static constexpr const char* index_key = "TruckLevelID";
};
struct PlaneLastLevel {
    static constexpr const char* flag = "ucakson";
    static constexpr const char* index_key = "TruckLevelIDucak";
};
struct SniperLastLevel {
    static constexpr const char* flag = "sniperson";
    static constexpr const char* index_key = "TruckLevelIDsniper";
};

template <class Self, class Mode>
class LastLevelSwitch : public engine::Component {
  public:
    engine::ObjectRef levelatla;    // skip-level variant
    engine::ObjectRef levelnormal;  // normal variant

    // The flag is read here only, so `levelson` shows from the next load of the scene on.
    void on_start() override {
        if (store().get_int(Mode::flag) != 1 && on_last_level()) levelson();
        const bool reached = store().get_int(Mode::flag) == 1;
        engine::set_active(levelnormal, reached);
        engine::set_active(levelatla, !reached);
    }

    void levelson() {
        store().set_int(Mode::flag, 1);
        store().flush();
    }

    // Whether the stored level is the last one of the mode scene's loader.
    bool on_last_level() const {
        const auto* loader = runtime().template find_component<ModeLevelLoader>();
        if (!loader || loader->Levels.empty()) return false;
        return store().get_int(Mode::index_key) >= static_cast<int>(loader->Levels.size()) - 1;
    }

    static void describe(engine::Schema<Self>& s) {
        s.template field<engine::ObjectRef>("levelatla", &Self::levelatla)
            .template field<engine::ObjectRef>("levelnormal", &Self::levelnormal)
            .handler("levelson", &Self::levelson);
    }
};
