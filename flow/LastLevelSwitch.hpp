// The shape of the three last-level switches (car, plane, sniper): a saved flag, set once
// the mode's last level has been reached, picks which of two variants of a screen shows.
//
// Each mode's switch is a thin named class over a row of LastLevelModes:
//   class sonlevel : public LastLevelSwitch<sonlevel, CarLastLevel> {};
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"

// What differs between the modes: the flag's key.
struct CarLastLevel {
    static constexpr const char* flag = "arabason";
};
struct PlaneLastLevel {
    static constexpr const char* flag = "ucakson";
};
struct SniperLastLevel {
    static constexpr const char* flag = "sniperson";
};

template <class Self, class Mode>
class LastLevelSwitch : public engine::Component {
  public:
    engine::ObjectRef levelatla;    // skip-level variant
    engine::ObjectRef levelnormal;  // normal variant

    // The flag is read here only, so `levelson` shows from the next load of the scene on.
    void on_start() override {
        const bool reached = store().get_int(Mode::flag) == 1;
        engine::set_active(levelnormal, reached);
        engine::set_active(levelatla, !reached);
    }

    void levelson() {
        store().set_int(Mode::flag, 1);
        store().flush();
    }

    static void describe(engine::Schema<Self>& s) {
        s.template field<engine::ObjectRef>("levelatla", &Self::levelatla)
            .template field<engine::ObjectRef>("levelnormal", &Self::levelnormal)
            .handler("levelson", &Self::levelson);
    }
};
