// LoadingScreen: the transition step of the loading screen. When the scene behind it has
// loaded, it puts an interstitial ad in front of the switch, fades the loading screen's audio
// out and then lets the new scene in. The fade runs on unscaled time, so a paused game (time
// scale 0) still gets through its loading screen.
//
// The screen also shows the chosen mission's text while it is up: a plane or sniper level
// selection hands it over with ShowMission right after starting the load, and the text goes
// away with the screen, so the next load shows none unless it hands one over too.
#pragma once
#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/SceneLoader.hpp"

class LoadingScreen : public engine::Component, public sdk::SceneTransition {
  public:
    engine::Ref<engine::AudioSource> audioSource;  // the loading screen's music
    float fadeSeconds = 0.5f;
    engine::Ref<engine::Text> missionText;  // the chosen mission's text, while loading

    // Puts the text on the loading screen that is up; nothing when none is.
    static void ShowMission(engine::Runtime& rt, const std::string& text);

    void begin_transition(std::shared_ptr<engine::SceneLoad> load) override;
    void on_create() override;
    void on_enable() override;
    void on_disable() override;
    static void describe(engine::Schema<LoadingScreen>& s);

  private:
    engine::Sequence fade_and_switch(std::shared_ptr<engine::SceneLoad> load);
    float volume_ = 1;  // the music's own volume, given back each time the screen shows
};
