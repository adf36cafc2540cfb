/*
 * Asks the connectivity service for a check and shows the outcome. CheckConnection, run at start
 * and by name as a handler, passes a callback that hands the result to CompleteMethod, which sets
 * the text and, on a bad result, shows the panel and starts HideStatus.
 */
#include "services/InternetAvailabilityTest.hpp"

#include "engine/Runtime.hpp"

void InternetAvailabilityTest::describe(engine::Schema<InternetAvailabilityTest>& s) {
    s.field("message", &InternetAvailabilityTest::message)
        .field("notwork", &InternetAvailabilityTest::notwork)
        .field("status", &InternetAvailabilityTest::status)
        .handler("CheckConnection", &InternetAvailabilityTest::CheckConnection)
        .handler("exit", &InternetAvailabilityTest::exit);
}

void InternetAvailabilityTest::on_start() { CheckConnection(); }

void InternetAvailabilityTest::CheckConnection() {
    auto* check = runtime().service<sdk::Connectivity>();
    if (!check) return;
    // The callback captures a Ref instead of the bare pointer and resolves it when the result
    // arrives, so a result for a component that no longer resolves is dropped.
    engine::Ref<InternetAvailabilityTest> self(this);
    check->check([self](sdk::ConnectionResult result) {
        if (auto* gate = self.get()) gate->CompleteMethod(result);
    });
}

void InternetAvailabilityTest::CompleteMethod(sdk::ConnectionResult result) {
    // Anything other than Working takes this branch, whatever the reason the check gave.
    if (result != sdk::ConnectionResult::Working) {
        engine::set_active(notwork, true);
        start_sequence("HideStatus", HideStatus());
    }
    if (auto* t = message.get()) t->text = sdk::connection_result_name(result);
}

engine::Sequence InternetAvailabilityTest::HideStatus() {
    co_await engine::seconds(0.5);
    engine::set_active(status, false);
}

void InternetAvailabilityTest::exit() { runtime().app().quit(); }

CURBSIDE_COMPONENT(InternetAvailabilityTest)
