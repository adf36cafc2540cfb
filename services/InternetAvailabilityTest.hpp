// The internet gate in front of the online screens: on start (and on its retry button) it
// asks for a connection check; without a connection it shows the blocking no-internet panel
// and, half a second later, hides the status indicator. The result's name goes into
// `message` every time. A later working check does not hide the panel: its own buttons
// decide.
#pragma once
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "sdk/Connectivity.hpp"

class InternetAvailabilityTest : public engine::Component {
  public:
    engine::Ref<engine::Text> message;
    engine::ObjectRef notwork;
    engine::ObjectRef status;

    void on_start() override;
    void CheckConnection();
    void CompleteMethod(sdk::ConnectionResult result);
    engine::Sequence HideStatus();
    void exit();
    static void describe(engine::Schema<InternetAvailabilityTest>& s);
};
