// The shape of the three skip-level components (car, plane, sniper): the first time the
// component is active in its scene (its panel is shown) it advances the mode to the next
// level; its restart button then replays the mode scene, whose loader picks the new index.
// The car variant also pays a bonus and shows the balance. Nothing here flushes the store.
//
// Each mode's component is a thin named class over a row of SkipModes:
//   class levelarabaatla : public SkipLevel<levelarabaatla, CarSkip> {};
#pragma once
#include <string>

#include "core/T_Money.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "flow/LevelSelection.hpp"

struct CarSkip {
    static constexpr const char* count_key = "TruckLevelNum";
    static constexpr const char* index_key = "TruckLevelID";
    static constexpr int bonus_coins = 1000;
    static constexpr bool shows_balance = true;
};
struct PlaneSkip {
    static constexpr const char* count_key = "TruckLevelNumucak";
    static constexpr const char* index_key = "TruckLevelIDucak";
    static constexpr int bonus_coins = 0;
    static constexpr bool shows_balance = false;
};
struct SniperSkip {
    static constexpr const char* count_key = "TruckLevelNumsniper";
    static constexpr const char* index_key = "TruckLevelIDsniper";
    static constexpr int bonus_coins = 0;
    static constexpr bool shows_balance = false;
};

template <class Self, class Mode>
class SkipLevel : public engine::Component {
  public:
    engine::Ref<engine::Text> para;  // balance; a scene field of the modes that show it

    void on_start() override {
        engine::Store& st = store();
        ShowBalance();
        st.set_int(Mode::count_key, T_Money::add_wrapping(st.get_int(Mode::count_key), 1));
        st.set_int(Mode::index_key, T_Money::add_wrapping(st.get_int(Mode::index_key), 1));
        if constexpr (Mode::bonus_coins != 0)
            st.set_int("Coins", T_Money::add_wrapping(st.get_int("Coins"), Mode::bonus_coins));
        started_frame_ = time().frame;
    }

    // The balance as it stood stays up for the frame in which the panel appeared; the new
    // one shows from the next frame.
    void on_frame() override {
        if (time().frame != started_frame_) ShowBalance();
    }

    // Past the mode's last level the mode scene would show nothing: back to the menu instead.
    void restart() {
        if (past_last_level()) {
            runtime().load_scene("giris");
            return;
        }
        runtime().reload_scene();
    }

    static void describe(engine::Schema<Self>& s) {
        if constexpr (Mode::shows_balance)
            s.template field<engine::Ref<engine::Text>>("para", &Self::para);
        s.handler("restart", &Self::restart);
    }

  private:
    bool past_last_level() const {
        const auto* loader = runtime().template find_component<ModeLevelLoader>();
        if (!loader) return false;
        return store().get_int(Mode::index_key) >= static_cast<int>(loader->Levels.size());
    }

    void ShowBalance() {
        if constexpr (Mode::shows_balance)
            if (auto* t = para.get()) t->text = std::to_string(store().get_int("Coins"));
    }

    std::int64_t started_frame_ = -1;
};
