/*
 * Makes two separate messaging subscriptions: TokenHook, started by on_start, subscribes for
 * tokens, and start, a handler called by name, subscribes for messages. Each callback holds a Ref
 * and forwards to its On... method only while the component still resolves.
 */
#include "services/firebasemess.hpp"

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "sdk/Attribution.hpp"

void firebasemess::describe(engine::Schema<firebasemess>& s) {
    s.handler("start", &firebasemess::start);
}

void firebasemess::on_start() { start_sequence("TokenHook", TokenHook()); }

engine::Sequence firebasemess::TokenHook() {
    co_await engine::seconds(5);
    // The service is looked up after the wait, so what counts is whether it is there then, not at
    // start.
    auto* messaging = runtime().service<sdk::Messaging>();
    if (!messaging) co_return;
    engine::Ref<firebasemess> self(this);
    messaging->subscribe_token_received([self](const std::string& token) {
        if (auto* m = self.get()) m->OnTokenReceived(token);
    });
}

void firebasemess::start() {
    auto* messaging = runtime().service<sdk::Messaging>();
    if (!messaging) return;
    engine::Ref<firebasemess> self(this);
    messaging->subscribe_message_received([self](const sdk::PushMessage& message) {
        if (auto* m = self.get()) m->OnMessageReceived(message);
    });
}

void firebasemess::OnTokenReceived(const std::string& token) {
    // Attribution gets the whole token, and the masked log line follows even when that service is
    // absent.
    if (auto* attribution = runtime().service<sdk::Attribution>())
        attribution->set_push_token(token);
    log().info("Adjust Token: " + sdk::masked_token(token));
}

void firebasemess::OnMessageReceived(const sdk::PushMessage& message) {
    log().info("Received a new message from: " + message.from);
}

CURBSIDE_COMPONENT(firebasemess)
