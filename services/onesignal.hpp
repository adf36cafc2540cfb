// Push notifications: on start the push SDK is initialised with the app identifier, the
// scene's `key` when set, else the setting "onesignal.app-id", else the local default.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"

class onesignal : public engine::Component {
  public:
    std::string key;

    void on_start() override;
    static void describe(engine::Schema<onesignal>& s);
};
