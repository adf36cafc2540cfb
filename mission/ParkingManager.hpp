// The parking level's referee: decides when the player's vehicle is parked, counts the
// unbroken parked seconds down on screen, and then scores the level, records the best
// remaining time, advances the car progress and shows the success panel. With a time limit
// it also runs the level clock, whose expiry fails the level.
#pragma once
#include <string>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class ParkingManager : public engine::Component {
  public:
    // Parking flags set by the scene; the vehicle is parked only while all six hold.
    bool t1 = false, t2 = false, t3 = false, t0 = false;
    bool tFront = false, tBack = false;  // set by the two front/back sensors
    engine::ObjectRef FinishMenu;
    engine::ObjectRef TimerCountMen;
    engine::ObjectRef Controller;
    engine::ObjectRef FailedMenu;
    // Coins (and experience) for finishing with 0, 1, 2 and 3 collisions.
    int CollisionScore0 = 3, CollisionScore1 = 2, CollisionScore2 = 1, CollisionScore3 = 0;
    bool isFinish = false;
    bool FinisheD = false;
    bool Score = false;
    bool canLoadinnn = true;
    float endTime = 0;  // game time at which the countdown reaches 0
    engine::Ref<engine::Text> CountDownText;
    engine::Ref<engine::Text> CollistionCountText;
    engine::Ref<engine::Text> FinishScoreText;
    int CollisionCount = 0;
    engine::Ref<engine::MeshRenderer> ParkRenderer;
    engine::ObjectRef Helper;
    engine::Ref<engine::AudioSource> AlarmSound;
    engine::ObjectRef star1, star2, star3;
    engine::Clip clipSucces, clipLost;
    engine::Ref<engine::AudioSource> As;
    bool timeLimit = false;
    engine::ObjectRef TimeDownMenu;
    engine::Ref<engine::Text> bestTime, currentTime;
    engine::Ref<engine::Text> _text;
    float seconds = 59;
    float minutes = 0;

    void on_start() override;
    void on_frame() override;

    // The level clock's step, run each frame while the level has a time limit.
    void TimeDown();
    void TimeFailed();
    std::string ReadBestTime();
    std::string ReadCurrentTIme();

    // Level failed by a fourth collision: the collision items call this.
    void CollisionFailed();

    static void describe(engine::Schema<ParkingManager>& s);

  private:
    void ParkingStep();
    engine::Sequence CheckTimeToFinisheD();
    void Award(int amount, const engine::ObjectRef& stars_display, int stars,
               const engine::Clip& clip);
    void UpdateBestTime(int id);
    void SetParkColor(engine::Color c);
    void FreezePlayer();
    void HideDrivingWidgets();

    engine::MaterialRef own_marker_material_;
};

// "m:ss" pieces as the level clock and the time lines show them: the minutes in shortest
// decimal form, the seconds rounded down, each with a leading "0" below 10.
std::string parking_minutes_text(float minutes);
std::string parking_seconds_text(float seconds);
