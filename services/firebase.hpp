// Analytics start-up: on start the analytics SDK checks its dependencies; when they are
// available, data collection is switched on with a 30-minute session timeout. Otherwise
// one error line, and analytics stays off (nothing retries).
#pragma once
#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "sdk/Analytics.hpp"

class firebase : public engine::Component {
  public:
    sdk::DependencyStatus dependencyStatus = sdk::DependencyStatus::UnavailableOther;
    bool firebaseInitialized = false;

    void on_start() override;
    void InitializeFirebase();
    static void describe(engine::Schema<firebase>& s);
};
