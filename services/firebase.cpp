/*
 * Brings analytics up in two steps: on_start requests the dependency check, and its callback
 * either calls InitializeFirebase or logs the status name.
 */
#include "services/firebase.hpp"

#include <chrono>

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"

void firebase::describe(engine::Schema<firebase>& s) {
    s.field("firebaseInitialized", &firebase::firebaseInitialized);
}

void firebase::on_start() {
    auto* analytics = runtime().service<sdk::Analytics>();
    if (!analytics) return;
    engine::Ref<firebase> self(this);
    analytics->check_and_fix_dependencies([self](sdk::DependencyStatus status) {
        auto* f = self.get();
        if (!f) return;
        // Stored before the branch, so the field also tells why start-up stopped when the status
        // is not Available.
        f->dependencyStatus = status;
        if (status == sdk::DependencyStatus::Available)
            f->InitializeFirebase();
        else
            f->log().error(std::string("Could not resolve all Firebase dependencies: ") +
                           sdk::dependency_status_name(status));
    });
}

void firebase::InitializeFirebase() {
    log().info("Enabling data collection.");
    auto* analytics = runtime().service<sdk::Analytics>();
    if (!analytics) return;
    analytics->set_analytics_collection_enabled(true);
    // The three parts add up to 1800 seconds.
    analytics->set_session_timeout(std::chrono::hours(0) + std::chrono::minutes(30) +
                                   std::chrono::seconds(0));
    // Set last, after both settings calls, so the flag stays false when the service is not found.
    firebaseInitialized = true;
}

CURBSIDE_COMPONENT(firebase)
