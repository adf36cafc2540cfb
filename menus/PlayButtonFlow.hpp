// The play button's searching state: the searching label shows and the fire behind the button
// runs fast; stopping the search calms it again, as does quitting the game.
#pragma once
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class PlayButtonFlow : public engine::Component {
  public:
    engine::ObjectRef SearchingLabel;
    engine::Ref<engine::Image> FireParticles;  // its material scrolls by "_Speed"
    // Scroll speeds; only x and y are used.
    engine::Vec3 SlowSpeed{3, 3, 0};
    engine::Vec3 FastSpeed{6, 6, 0};

    void Play();
    void StopSearch();
    void on_quit() override;
    static void describe(engine::Schema<PlayButtonFlow>& s);

  private:
    void set_speed(engine::Vec3 speed);
};
