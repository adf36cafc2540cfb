// Cloud messaging: five seconds after start it listens for the device's registration token
// and hands it to the attribution SDK as the push token; its button listens for messages,
// which are only logged. The log shows a token masked (its first 4 characters and "…").
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "sdk/Push.hpp"

class firebasemess : public engine::Component {
  public:
    void on_start() override;
    engine::Sequence TokenHook();
    void start();
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const sdk::PushMessage& message);
    static void describe(engine::Schema<firebasemess>& s);
};
