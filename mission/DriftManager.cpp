/*
 * Turns the vehicle's per-frame slide report into a score through a small state machine.
 * StartDrfit and StopDrift set isDrifting, the latter after a grace time; on_frame then runs the
 * step of the chosen mode, which grows driftScore or banks it. The driftScoreMenu panel doubles as
 * the mark that the slide has its DriftFactor sequence, and saved marks that nothing is waiting to
 * be banked. Sequences beside the frame raise the factor, write the total to the store and test
 * the ground.
 */
#include "mission/DriftManager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.hpp"
#include "engine/SceneObject.hpp"

namespace {

// Indexed by the enum's value, so the order here has to follow DriftMode: 2 reads and writes as
// "Delay".
constexpr const char* kModeNames[] = {"Normal", "Power", "Delay", "DelayPower"};
const engine::Color kRed{1, 0, 0, 1};
const engine::Color kYellow{1, 0.92f, 0.016f, 1};
const engine::Color kGreen{0, 1, 0, 1};

void set_object_active(engine::Component* c, bool on) {
    if (c) c->object().set_active(on);
}

}  // namespace

std::optional<std::string> engine::FieldTraits<DriftMode>::check(const json& j,
                                                                 const LoadContext&) {
    for (int i = 0; i < 4; ++i)
        if (j == kModeNames[i] || j == i) return std::nullopt;
    return "expected \"Normal\", \"Power\", \"Delay\", \"DelayPower\" or 0 to 3, found " + j.dump();
}

DriftMode engine::FieldTraits<DriftMode>::read(const json& j, const LoadContext&) {
    for (int i = 0; i < 4; ++i)
        if (j == kModeNames[i] || j == i) return static_cast<DriftMode>(i);
    return DriftMode::Normal;
}

std::string engine::FieldTraits<DriftMode>::text(const DriftMode& v) {
    return kModeNames[static_cast<int>(v)];
}

std::string drift_total_text(float total) {
    long long n = static_cast<long long>(std::floor(total));
    if (n == 0) return "";
    bool negative = n < 0;
    std::string digits = std::to_string(negative ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 (six left) and one before the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

void DriftManager::describe(engine::Schema<DriftManager>& s) {
    s.field("driftMode", &DriftManager::driftMode)
        .field("driftScore", &DriftManager::driftScore)
        .field("totalDriftScore", &DriftManager::totalDriftScore)
        .field("driftScoreText", &DriftManager::driftScoreText)
        .field("totalDriftScoreText", &DriftManager::totalDriftScoreText)
        .field("driftScoreMenu", &DriftManager::driftScoreMenu)
        .field("isDrifting", &DriftManager::isDrifting)
        .field("saved", &DriftManager::saved)
        .field<float>("speed", &DriftManager::speed)
        .field("healthSlider", &DriftManager::healthSlider)
        .field("healthSliderImage", &DriftManager::healthSliderImage)
        .field("maxHealth", &DriftManager::maxHealth)
        .field("damageIcon", &DriftManager::damageIcon)
        .field("delaySliderImage", &DriftManager::delaySliderImage)
        .field("canDrift", &DriftManager::canDrift)
        .field("driftDelaySpeed", &DriftManager::driftDelaySpeed)
        .field<bool>("isDriftingTemp", &DriftManager::isDriftingTemp)
        .field("driftTime", &DriftManager::driftTime)
        .field("driftsistem", &DriftManager::driftsistem)
        .field("driftFactorDelay", &DriftManager::driftFactorDelay)
        .field("driftFactorText", &DriftManager::driftFactorText)
        .field("driftFactor", &DriftManager::driftFactor)
        .field("showDebug", &DriftManager::showDebug)
        .field("color", &DriftManager::color)
        .field("roadDetection", &DriftManager::roadDetection)
        .field("roadTag", &DriftManager::roadTag)
        .field("isOnRoad", &DriftManager::isOnRoad)
        .field("raycastSpot", &DriftManager::raycastSpot);
}
CURBSIDE_COMPONENT(DriftManager)

// --- set-up and the frame -------------------------------------------------------------------

void DriftManager::on_start() {
    // Deleting the key before it is read back below gives the level a fresh total instead of the
    // one an earlier run saved.
    store().delete_key("TotalScores");
    if (roadDetection) start_sequence("RayscastUpdate", RayscastUpdate());
    totalDriftScore = static_cast<float>(store().get_int("TotalScores"));
    if (auto* slider = healthSlider.get()) slider->maxValue = maxHealth;
    start_sequence("saveScore", saveScore());
    switch (driftMode) {
        case DriftMode::Normal:
            set_object_active(healthSlider.get(), false);
            engine::set_active(damageIcon, false);
            set_object_active(delaySliderImage.get(), false);
            break;
        case DriftMode::Power:
            SetGauge(0);
            set_object_active(healthSlider.get(), true);
            engine::set_active(damageIcon, false);
            set_object_active(delaySliderImage.get(), false);
            break;
        case DriftMode::DelayPower:
            SetGauge(0);
            set_object_active(healthSlider.get(), true);
            engine::set_active(damageIcon, false);
            set_object_active(delaySliderImage.get(), true);
            break;
        case DriftMode::Delay:
            set_object_active(healthSlider.get(), false);
            engine::set_active(damageIcon, false);
            set_object_active(delaySliderImage.get(), true);
            break;
    }
}

void DriftManager::on_frame() {
    if (driftsistem) {
        switch (driftMode) {
            case DriftMode::Normal:
                NormalStep();
                break;
            case DriftMode::Power:
                PowerStep();
                break;
            case DriftMode::Delay:
                DelayStep(false);
                break;
            case DriftMode::DelayPower:
                DelayStep(true);
                break;
        }
    }
    if (input().pressed("H")) store().delete_all();
    // Reaching 4 ends the counting. The test follows the mode step, so a sequence that Show has
    // just restarted at 4 is stopped again in the same frame.
    if (driftFactor >= 4) stop_sequences("DriftFactor");
}

// --- the mode steps -------------------------------------------------------------------------

void DriftManager::NormalStep() {
    // Dropping under speed 25 banks the slide at once, even while isDrifting still holds; the
    // other modes have no such floor.
    if (speed >= 25 && isDrifting) {
        Accrue();
        Show();
        Display();
        return;
    }
    Bank();
}

void DriftManager::PowerStep() {
    GaugeColour();
    if (isDrifting) {
        Accrue();
        Show();
        GaugeHeat();
        Display();
        return;
    }
    Bank();
    GaugeCoolAfterSlide();
}

void DriftManager::DelayStep(bool power) {
    if (power) GaugeColour();
    if (isDrifting) {
        set_object_active(delaySliderImage.get(), true);
        // Until CoolDown has emptied the bar a slide earns nothing; canDrift then stays true until
        // the slide ends.
        if (canDrift) {
            Accrue();
            Show();
            if (power) GaugeHeat();
            Display();
        } else {
            CoolDown();
        }
        return;
    }
    canDrift = false;
    if (auto* fill = delaySliderImage.get()) fill->fillAmount = 1;
    set_object_active(delaySliderImage.get(), false);
    Bank();
    if (power) GaugeCoolAfterSlide();
}

// --- the pieces -----------------------------------------------------------------------------

void DriftManager::Accrue() {
    // isDrifting outlasts the slide by the grace time, but points need isDriftingTemp, the
    // vehicle's own flag. At speed 80 a frame adds 0.8.
    if (isDriftingTemp && (!roadDetection || isOnRoad)) driftScore += speed / 100;
}

void DriftManager::Show() {
    engine::SceneObject* menu = driftScoreMenu.get();
    if (!menu) {
        // No panel in the scene: the factor still counts, once per slide.
        if (!sequence_running("DriftFactor")) start_sequence("DriftFactor", DriftFactor());
        return;
    }
    // An open panel means this slide already has its factor sequence; a second one would raise the
    // factor twice as fast.
    if (menu->active_self()) return;
    menu->set_active(true);
    start_sequence("DriftFactor", DriftFactor());
}

void DriftManager::Display() {
    if (auto* t = driftScoreText.get())
        t->text = std::to_string(static_cast<long long>(std::floor(driftScore)));
    // Arms Bank, which adds these points once the slide is over.
    saved = false;
}

// Runs on frames when the mode sees no slide, so both halves must be harmless to repeat: saved
// guards the sum, and the shown test guards the reset. A slide of 120 points at factor 3 adds 360
// to the total.
void DriftManager::Bank() {
    if (!saved) {
        totalDriftScore += driftScore * driftFactor;
        driftScore = 0;
        saved = true;
        if (auto* t = totalDriftScoreText.get()) t->text = drift_total_text(totalDriftScore);
    }
    engine::SceneObject* menu = driftScoreMenu.get();
    bool shown = menu ? menu->active_self() : sequence_running("DriftFactor");
    if (!shown) return;
    if (menu) menu->set_active(false);
    stop_sequences("DriftFactor");
    driftFactor = 1;
}

void DriftManager::SetGauge(float value) {
    if (auto* slider = healthSlider.get()) slider->set_value(value);
}

// With maxHealth 300, a value above 270 is red and lights the icon, above 210 is yellow, and 210
// or less is green and clears it. The yellow band leaves the icon alone, so once lit it stays on
// until the gauge has cooled to 210.
void DriftManager::GaugeColour() {
    engine::Slider* slider = healthSlider.get();
    if (!slider || maxHealth == 0) return;
    float p = slider->value * 100 / maxHealth;
    engine::Image* fill = healthSliderImage.get();
    if (p > 90) {
        if (fill) fill->color = kRed;
        engine::set_active(damageIcon, true);
    } else if (p > 70) {
        if (fill) fill->color = kYellow;
    } else {
        if (fill) fill->color = kGreen;
        engine::set_active(damageIcon, false);
    }
}

void DriftManager::GaugeHeat() {
    engine::Slider* slider = healthSlider.get();
    if (!slider) return;
    // The gauge moves by 1 a frame: up while the vehicle reports a slide, down during the grace
    // time, when isDrifting still holds.
    if (isDriftingTemp && slider->value < maxHealth) SetGauge(slider->value + 1);
    if (!isDriftingTemp && slider->value > 0) SetGauge(slider->value - 1);
}

void DriftManager::GaugeCoolAfterSlide() {
    engine::Slider* slider = healthSlider.get();
    if (slider && !isDriftingTemp && slider->value > 0) SetGauge(slider->value - 1);
}

void DriftManager::CoolDown() {
    engine::Image* fill = delaySliderImage.get();
    if (!fill) return;
    // Drains faster at higher speed. With delta 0.02, driftDelaySpeed 10 and speed 50 the change
    // is 2 * -0.01 = -0.02, so a full bar takes about 50 frames, or one second.
    float f = fill->fillAmount + 2 * (time().delta * (-0.1f) * driftDelaySpeed * speed / 100);
    // Clamping lands exactly on 0, which the equality test below relies on.
    fill->fillAmount = std::clamp(f, 0.f, 1.f);
    if (fill->fillAmount == 0) canDrift = true;
}

// --- the slide report -----------------------------------------------------------------------

void DriftManager::StartDrfit() {
    // Cancels a pending end, so isDrifting holds through a gap shorter than driftTime.
    stop_sequences("SlideEnd");
    isDrifting = true;
}

void DriftManager::StopDrift() { start_sequence("SlideEnd", SlideEnd()); }

engine::Sequence DriftManager::SlideEnd() {
    co_await engine::seconds(driftTime);
    if (!isDriftingTemp) isDrifting = false;
}

// --- the timed sequences --------------------------------------------------------------------

engine::Sequence DriftManager::DriftFactor() {
    auto show = [this] {
        if (auto* t = driftFactorText.get()) t->text = engine::number_text(driftFactor) + "x";
    };
    show();
    for (;;) {
        // Waiting comes first, so the starting factor holds for one delay. From 1 with a delay of
        // 1 second it reads 2x after one second and 4x after three, where on_frame stops it.
        co_await engine::seconds(driftFactorDelay);
        driftFactor += 1;
        show();
    }
}

engine::Sequence DriftManager::saveScore() {
    for (;;) {
        co_await engine::seconds(3);
        // Stores whole banked points; the slide in progress is left out until Bank has added it.
        store().set_int("TotalScores", static_cast<int>(std::floor(totalDriftScore)));
    }
}

engine::Sequence DriftManager::RayscastUpdate() {
    showDebug = false;
    co_await engine::seconds(0.1f);
    for (;;) {
        Raycast();
        co_await engine::seconds(0.1f);
    }
}

void DriftManager::Raycast() {
    engine::SceneObject* spot = raycastSpot.get();
    if (!spot) return;
    // The ray goes down the spot's own up axis; spots stand upright on the ground plane.
    auto found = runtime().physics().raycast_down(spot->position(), 100);
    // A miss leaves isOnRoad and color as the previous ray set them.
    if (!found) return;
    hit = *found;
    isOnRoad = found->object->tag() == roadTag;
    color = isOnRoad ? kRed : kGreen;
    if (showDebug) log().info("Ground Name : " + found->object->name);
}
