/*
 * Runs one parking level from start to outcome. The frame step reads six position flags; while
 * they hold together a four-second sequence is pending, and its end pays out by collision count,
 * stores records and opens the finish panel. The optional clock and CollisionItem, which raises
 * CollisionCount, lead to the two failure paths instead. FinisheD, the enabled state and stopping
 * the pending sequence keep the outcomes apart, so a change to one ending has to respect the other
 * two.
 */
#include "mission/ParkingManager.hpp"

#include <algorithm>
#include <cmath>

#include "core/T_Money.hpp"
#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "mission/Countdown.hpp"

namespace {

const engine::Color kParkedGreen{0, 1, 0, 1};
const engine::Color kUnparkedWhite{1, 1, 1, 1};

// Pads by value, so the caller passes the number its digits came from: 7 gives "07", 12 stays
// "12".
std::string two_digits(std::string digits, double value) {
    return value < 10 ? "0" + digits : digits;
}

}  // namespace

std::string parking_minutes_text(float minutes) {
    return two_digits(engine::number_text(minutes), minutes);
}

std::string parking_seconds_text(float seconds) {
    // The clock steps below zero for the one frame before it rolls over; a player should
    // never see "0-1" there.
    double whole = std::floor(std::max(seconds, 0.0f));
    // Seconds are cut, not rounded: 9.7 shows as "09".
    return two_digits(std::to_string(static_cast<long long>(whole)), whole);
}

void ParkingManager::describe(engine::Schema<ParkingManager>& s) {
    s.field("t1", &ParkingManager::t1)
        .field("t2", &ParkingManager::t2)
        .field("t3", &ParkingManager::t3)
        .field("t0", &ParkingManager::t0)
        .field("tFront", &ParkingManager::tFront)
        .field("tBack", &ParkingManager::tBack)
        .field("FinishMenu", &ParkingManager::FinishMenu)
        .field("TimerCountMen", &ParkingManager::TimerCountMen)
        .field("Controller", &ParkingManager::Controller)
        .field("FailedMenu", &ParkingManager::FailedMenu)
        .field("CollisionScore0", &ParkingManager::CollisionScore0)
        .field("CollisionScore1", &ParkingManager::CollisionScore1)
        .field("CollisionScore2", &ParkingManager::CollisionScore2)
        .field("CollisionScore3", &ParkingManager::CollisionScore3)
        .field("isFinish", &ParkingManager::isFinish)
        .field("FinisheD", &ParkingManager::FinisheD)
        .field("Score", &ParkingManager::Score)
        .field("canLoadinnn", &ParkingManager::canLoadinnn)
        .field("endTime", &ParkingManager::endTime)
        .field("CountDownText", &ParkingManager::CountDownText)
        .field("CollistionCountText", &ParkingManager::CollistionCountText)
        .field("FinishScoreText", &ParkingManager::FinishScoreText)
        .field("CollisionCount", &ParkingManager::CollisionCount)
        .field("ParkRenderer", &ParkingManager::ParkRenderer)
        .field("Helper", &ParkingManager::Helper)
        .field("AlarmSound", &ParkingManager::AlarmSound)
        .field("star1", &ParkingManager::star1)
        .field("star2", &ParkingManager::star2)
        .field("star3", &ParkingManager::star3)
        .field("clipSucces", &ParkingManager::clipSucces)
        .field("clipLost", &ParkingManager::clipLost)
        .field("As", &ParkingManager::As)
        .field("timeLimit", &ParkingManager::timeLimit)
        .field("TimeDownMenu", &ParkingManager::TimeDownMenu)
        .field("bestTime", &ParkingManager::bestTime)
        .field("currentTime", &ParkingManager::currentTime)
        .field("_text", &ParkingManager::_text)
        .field("seconds", &ParkingManager::seconds)
        .field("minutes", &ParkingManager::minutes);
}

void ParkingManager::on_start() {
    engine::set_active(TimeDownMenu, timeLimit);
    // The 4 matches the wait in CheckTimeToFinisheD. The display drops fractions, so it runs 3, 2,
    // 1, 0, and "3" is the text to begin with.
    endTime = static_cast<float>(time().time) + 4;
    if (auto* t = CountDownText.get()) t->text = "3";
    auto& source = object().add<engine::AudioSource>();
    source.spatialBlend = 0;
    source.playOnAwake = false;
    source.loop = false;
    // This replaces a source set for As in the scene; the outcome clips play through the one added
    // here.
    As = engine::Ref<engine::AudioSource>(&source);
}

void ParkingManager::on_frame() {
    // Once finished, neither the position flags nor the clock are stepped, so minutes and seconds
    // keep the result.
    if (FinisheD) return;
    // Parking goes first: a check started here is still stopped by TimeDown when the time runs out
    // in the same frame.
    ParkingStep();
    if (timeLimit) TimeDown();
}

void ParkingManager::ParkingStep() {
    const float now = static_cast<float>(time().time);
    // One flag dropping out sends the frame to the reset below, and the four seconds start over.
    if (t0 && t2 && t3 && t1 && tFront && tBack) {
        // One check per unbroken parked stretch.
        if (!sequence_running("CheckTimeToFinisheD"))
            start_sequence("CheckTimeToFinisheD", CheckTimeToFinisheD());
        isFinish = true;
        SetParkColor(kParkedGreen);
        // canLoadinnn governs just the countdown display; the finish check runs either way.
        if (canLoadinnn) {
            engine::set_active(TimerCountMen, true);
            if (auto* t = CountDownText.get()) t->object().set_active(true);
        }
        if (auto* t = CountDownText.get()) {
            // With 2.6 seconds left the cast gives 2; the lower bound keeps a late frame from
            // showing a negative number.
            int left = std::max(0, static_cast<int>(endTime - now));
            t->text = std::to_string(left);
        }
        return;
    }
    stop_sequences("CheckTimeToFinisheD");
    isFinish = false;
    engine::set_active(TimerCountMen, false);
    // Pushed forward on unparked frames, so the countdown has its full length when parking begins.
    endTime = now + 4;
    if (auto* t = CountDownText.get()) t->text = "3";
    SetParkColor(kUnparkedWhite);
}

engine::Sequence ParkingManager::CheckTimeToFinisheD() {
    co_await engine::seconds(4);
    // Score bars a second payout, and isFinish must still hold from the latest frame step.
    if (!isFinish || Score) co_return;
    // Set before the payout: from here CollisionItem ignores hits and on_frame returns early.
    FinisheD = true;
    Score = true;
    // Three hits still pass the level, with CollisionScore3 and the lost clip; a fourth goes to
    // CollisionFailed instead.
    if (CollisionCount <= 0)
        Award(CollisionScore0, star3, 3, clipSucces);
    else if (CollisionCount == 1)
        Award(CollisionScore1, star2, 2, clipSucces);
    else if (CollisionCount == 2)
        Award(CollisionScore2, star1, 1, clipSucces);
    else
        Award(CollisionScore3, {}, 0, clipLost);

    engine::Store& st = store();
    st.set_int("TotalPassed", T_Money::add_wrapping(st.get_int("TotalPassed"), 1));
    const int id = st.get_int("TruckLevelID");
    // Progress moves when the newest level is passed: with TruckLevelNum 5, finishing id 4 makes
    // it 6, while replaying id 2 leaves it at 5.
    if (T_Money::add_wrapping(id, 1) == st.get_int("TruckLevelNum")) {
        st.set_int("TruckLevelNum", T_Money::add_wrapping(st.get_int("TruckLevelNum"), 1));
        st.set_int("PassedLevels", T_Money::add_wrapping(st.get_int("PassedLevels"), 1));
    }
    engine::set_active(FinishMenu, true);
    HideDrivingWidgets();
}

// One row of the award table; stars 0 means no star display and no "Star" key.
void ParkingManager::Award(int amount, const engine::ObjectRef& stars_display, int stars,
                           const engine::Clip& clip) {
    engine::Store& st = store();
    const int id = st.get_int("TruckLevelID");
    st.set_int("Coins", T_Money::add_wrapping(st.get_int("Coins"), amount));
    if (auto* t = FinishScoreText.get()) t->text = "Awarded Coins : " + std::to_string(amount);
    if (stars > 0) {
        engine::set_active(stars_display, true);
        st.set_int("Star" + std::to_string(id), stars);
    }
    if (auto* a = As.get()) {
        a->clip = clip;
        a->play();
    }
    // Must come before ReadBestTime below, or a new record would show the old time.
    UpdateBestTime(id);
    st.set_int("LevelXP", T_Money::add_wrapping(st.get_int("LevelXP"), amount));
    if (auto* t = bestTime.get()) t->text = ReadBestTime();
    if (auto* t = currentTime.get()) t->text = ReadCurrentTIme();
    FreezePlayer();
}

// More remaining time is better.
void ParkingManager::UpdateBestTime(int id) {
    engine::Store& st = store();
    const std::string mkey = "TruckMinutes" + std::to_string(id);
    const std::string skey = "TruckSeconds" + std::to_string(id);
    // Equal minutes are decided by seconds. Against a stored 1:20, 1:35 left updates the seconds,
    // 2:05 left replaces both, and 1:10 left changes nothing.
    if (st.get_float(mkey) == minutes && st.get_float(skey) < seconds) st.set_float(skey, seconds);
    if (st.get_float(mkey) < minutes) {
        st.set_float(mkey, minutes);
        st.set_float(skey, seconds);
    }
}

std::string ParkingManager::ReadBestTime() {
    const std::string id = std::to_string(store().get_int("TruckLevelID"));
    const float m = store().get_float("TruckMinutes" + id);
    const float s = store().get_float("TruckSeconds" + id);
    return "Best Time : " + parking_minutes_text(m) + ":" + parking_seconds_text(s);
}

std::string ParkingManager::ReadCurrentTIme() {
    return "CurrentTime : " + parking_minutes_text(minutes) + ":" + parking_seconds_text(seconds);
}

void ParkingManager::TimeDown() {
    bool out = count_down(minutes, seconds, time().delta, _text.get(), [](float m, float s) {
        return parking_minutes_text(m) + ":" + parking_seconds_text(s);
    });
    if (out) TimeFailed();
}

void ParkingManager::TimeFailed() {
    if (auto* a = As.get()) {
        a->clip = clipLost;
        a->play();
    }
    engine::set_active(FailedMenu, true);
    store().set_int("TotalFailed", T_Money::add_wrapping(store().get_int("TotalFailed"), 1));
    HideDrivingWidgets();
    // count_down keeps returning true once the time is out, so disabling keeps the failure from
    // being counted again; CollisionItem also tests enabled() before it counts a hit.
    set_enabled(false);
    // A level that ran out of time stays failed: a finish check still waiting from the last
    // four seconds must not show the success panel over the failure panel.
    stop_sequences("CheckTimeToFinisheD");
    // Replaces the "0:00" that count_down wrote with the two-digit form the running clock uses.
    if (auto* t = _text.get()) t->text = "00:00";
    FreezePlayer();
}

// The component removes itself at the end, where the time-out merely disables it; both paths raise
// TotalFailed.
void ParkingManager::CollisionFailed() {
    engine::set_active(FailedMenu, true);
    engine::set_active(Controller, false);
    FreezePlayer();
    store().set_int("TotalFailed", T_Money::add_wrapping(store().get_int("TotalFailed"), 1));
    // The removal takes effect at the end of the frame; a check that would fire later in
    // this same frame must not finish a level that has just failed.
    stop_all_sequences();
    remove();
}

void ParkingManager::HideDrivingWidgets() {
    engine::set_active(TimerCountMen, false);
    if (auto* t = CountDownText.get()) t->object().set_active(false);
    engine::set_active(Controller, false);
}

// The spot's marker gets a material of its own on the first change, so other renderers that
// share the scene's material keep their colour.
void ParkingManager::SetParkColor(engine::Color c) {
    auto* r = ParkRenderer.get();
    if (!r || r->materials.empty() || !r->materials.front()) return;
    // A copy is made on the first change, and again if another material has been put in the front
    // slot, so the colour goes to the one in use.
    if (!own_marker_material_ || r->materials.front() != own_marker_material_) {
        own_marker_material_ = std::make_shared<engine::Material>(*r->materials.front());
        r->materials.front() = own_marker_material_;
    }
    own_marker_material_->color = c;
}

// All three endings call this. With no tagged player or no Rigidbody there is nothing to hold, and
// the ending goes on.
void ParkingManager::FreezePlayer() {
    engine::SceneObject* player = runtime().find_with_tag("Player");
    if (!player) return;
    if (auto* body = player->get<engine::Rigidbody>()) {
        body->set_kinematic(true);
        // A kinematic body would keep gliding at its last velocity.
        body->set_velocity({});
    }
}

CURBSIDE_COMPONENT(ParkingManager)
