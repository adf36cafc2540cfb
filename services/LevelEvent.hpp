// The shape of the two level events: on start, one analytics event with the SDK's own level
// parameter and the game's named one, both the same number.
//   class firebasestart : public LevelEvent<firebasestart, LevelStart> {};
#pragma once
#include <array>

#include "engine/Component.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "sdk/Analytics.hpp"

struct LevelStart {
    static constexpr const char* event = sdk::kEventLevelStart;
    static constexpr const char* parameter = sdk::kParameterLevelName;
    static constexpr const char* named = "Level2_President";
    static constexpr std::int64_t value = 2;
};
struct LevelUp {
    static constexpr const char* event = sdk::kEventLevelUp;
    static constexpr const char* parameter = sdk::kParameterLevel;
    static constexpr const char* named = "Level3_President";
    static constexpr std::int64_t value = 3;
};

template <class Self, class Event>
class LevelEvent : public engine::Component {
  public:
    void on_start() override {
        auto* analytics = runtime().template service<sdk::Analytics>();
        if (!analytics) return;
        const std::array<sdk::AnalyticsParameter, 2> parameters{
            sdk::AnalyticsParameter{Event::parameter, Event::value},
            sdk::AnalyticsParameter{Event::named, Event::value}};
        analytics->log_event(Event::event, parameters);
    }
    static void describe(engine::Schema<Self>&) {}
};
