/*
 * Runs the step between a loaded scene and its activation. begin_transition asks for the ad and
 * starts a sequence that lowers the music frame by frame, then releases the load. The volume
 * recorded at creation is the fade's starting level and is restored on each enable.
 */
#include "flow/LoadingScreen.hpp"

#include <algorithm>

#include "engine/Runtime.hpp"
#include "monetisation/Admobads.hpp"

void LoadingScreen::on_create() {
    if (auto* source = audioSource.get()) volume_ = source->volume;
}

void LoadingScreen::on_enable() {
    auto* source = audioSource.get();
    if (!source) return;
    // The previous fade left the source at volume 0.
    source->volume = volume_;
    if (source->clip) source->play();
}

void LoadingScreen::on_disable() {
    if (auto* text = missionText.get()) text->text.clear();
}

void LoadingScreen::ShowMission(engine::Runtime& rt, const std::string& text) {
    auto* screen = rt.find_component<LoadingScreen>();
    if (!screen) return;
    if (auto* t = screen->missionText.get()) t->text = text;
}

void LoadingScreen::begin_transition(std::shared_ptr<engine::SceneLoad> load) {
    if (auto* ads = Admobads::Instance()) ads->ShowAdInter();
    start_sequence("fade", fade_and_switch(std::move(load)));
}

engine::Sequence LoadingScreen::fade_and_switch(std::shared_ptr<engine::SceneLoad> load) {
    double start = time().unscaled_time;
    // The source is fetched again after each frame's wait, since it may be gone by then; with
    // none, the switch follows at once.
    while (auto* source = audioSource.get()) {
        // With fadeSeconds 0.5, t is 0.5 after 0.25 s and the volume is half; zero or less ends
        // the fade on the first pass.
        double t = fadeSeconds > 0 ? (time().unscaled_time - start) / fadeSeconds : 1.0;
        source->volume = volume_ * static_cast<float>(1.0 - std::clamp(t, 0.0, 1.0));
        if (t >= 1.0) break;
        co_await engine::next_frame();
    }
    if (auto* source = audioSource.get()) source->stop();
    load->allow_activation = true;
}

void LoadingScreen::describe(engine::Schema<LoadingScreen>& s) {
    s.field("audioSource", &LoadingScreen::audioSource)
        .field("fadeSeconds", &LoadingScreen::fadeSeconds)
        .field("missionText", &LoadingScreen::missionText);
}

CURBSIDE_COMPONENT(LoadingScreen)
