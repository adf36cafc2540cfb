// The drift level's score keeper. While the player's vehicle slides it turns the vehicle's
// speed into drift points; when the slide ends it banks them, times a drift factor that counts
// up during the slide, into the level's total, which it saves under "TotalScores" every 3
// seconds for the result panel. Its modes add an overheat gauge (Power), a cool-down before a
// slide scores (Delay), or both; with road detection only slides over the road score.
//
// The sliding vehicle reports every frame through the sdk::DriftReport base: it writes
// isDriftingTemp (its flag of the previous frame) and speed, then calls StartDrfit or
// StopDrift. Scoring runs only while `driftsistem` is on.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Physics.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/DriftReport.hpp"

enum class DriftMode { Normal = 0, Power = 1, Delay = 2, DelayPower = 3 };

// Scene files name the mode ("Normal", "Power", "Delay", "DelayPower") or give its number.
template <>
struct engine::FieldTraits<DriftMode> {
    static std::string name() { return "DriftMode"; }
    static std::optional<std::string> check(const json& j, const LoadContext&);
    static DriftMode read(const json& j, const LoadContext&);
    static std::string text(const DriftMode& v);
    static void refs(const DriftMode&, std::vector<SceneObject*>&) {}
};

class DriftManager : public sdk::DriftReport {
  public:
    DriftMode driftMode = DriftMode::Normal;
    float driftScore = 0;
    float totalDriftScore = 0;
    engine::Ref<engine::Text> driftScoreText;
    engine::Ref<engine::Text> totalDriftScoreText;
    engine::ObjectRef driftScoreMenu;
    bool isDrifting = false;
    bool saved = false;
    // speed: in sdk::DriftReport
    engine::Ref<engine::Slider> healthSlider;
    engine::Ref<engine::Image> healthSliderImage;
    float maxHealth = 300;
    engine::ObjectRef damageIcon;
    engine::Ref<engine::Image> delaySliderImage;
    bool canDrift = false;
    float driftDelaySpeed = 10;
    // isDriftingTemp: in sdk::DriftReport
    float driftTime = 1;
    bool driftsistem = false;
    float driftFactorDelay = 1;
    engine::Ref<engine::Text> driftFactorText;
    float driftFactor = 0;
    engine::RayHit hit;  // the last ground ray's hit (runtime; not a scene field)
    bool showDebug = false;
    engine::Color color{0, 1, 0, 1};
    bool roadDetection = false;
    std::string roadTag = "Road";
    bool isOnRoad = false;
    engine::ObjectRef raycastSpot;

    void on_start() override;
    void on_frame() override;
    void StartDrfit() override;
    void StopDrift() override;
    void Raycast();
    static void describe(engine::Schema<DriftManager>& s);

  private:
    void NormalStep();
    void PowerStep();
    void DelayStep(bool power);
    // The pieces the mode steps are made of.
    void Accrue();
    void Show();
    void Display();
    void Bank();
    void GaugeColour();
    void GaugeHeat();
    void GaugeCoolAfterSlide();
    void CoolDown();
    void SetGauge(float value);

    engine::Sequence SlideEnd();
    engine::Sequence DriftFactor();
    engine::Sequence saveScore();
    engine::Sequence RayscastUpdate();
};

// The banked total as the display shows it: thousands grouped with commas, nothing for 0
// (every digit of the pattern "###,###,###,###" is optional).
std::string drift_total_text(float total);
