// Messaging and push as the game sees them.
//
// Messaging (the cloud-messaging SDK): the game subscribes to the registration token and to
// incoming messages; a subscriber to the token hears the device's token in a later frame,
// and again whenever it changes. Push (the push-notification SDK): initialised once with
// the app identifier. Every callback runs on the main thread.
//
// What ships is local: LocalMessaging makes one token for the device and keeps it in its own
// file ("push.token.file", else push-token under the user's data folder); messages come only
// from deliver() (a front end's notification). Both write their events to the push log,
// "push.log.file", else push.jsonl under the user's data folder, one JSON line each; a token
// is never written whole, only masked (its first 4 characters and "…"). Scenarios get the
// same classes with no files; the scenario raises tokens and messages.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sdk/Deferred.hpp"

namespace engine {
class Log;
}

namespace sdk {

struct PushMessage {
    std::string from;
    std::string message_id;
};

class Messaging {
  public:
    virtual ~Messaging() = default;
    virtual void subscribe_token_received(std::function<void(const std::string& token)> f) = 0;
    virtual void subscribe_message_received(std::function<void(const PushMessage&)> f) = 0;
};

class Push {
  public:
    virtual ~Push() = default;
    virtual void initialize(const std::string& app_id) = 0;
};

// The first 4 characters of a token and "…": all that logs ever show of it.
std::string masked_token(const std::string& token);

class LocalMessaging final : public Messaging {
  public:
    // token: the device's token (empty: none yet). log_path empty: no push log.
    LocalMessaging(std::string token, std::string log_path, engine::Log& log);
    void subscribe_token_received(std::function<void(const std::string&)> f) override;
    void subscribe_message_received(std::function<void(const PushMessage&)> f) override;

    void step() { deferred_.run(); }
    // A new token: every token subscriber hears it in the next frame.
    void refresh_token(std::string token);
    // A message arrives: every message subscriber hears it in the next frame.
    void deliver(PushMessage m);

    // --- what a tester reads ---
    int token_subscribers() const { return int(token_subs_.size()); }
    int message_subscribers() const { return int(message_subs_.size()); }

  private:
    void write(const std::string& line);
    std::string token_;
    std::string log_path_;
    engine::Log& log_;
    Deferred deferred_;
    std::vector<std::function<void(const std::string&)>> token_subs_;
    std::vector<std::function<void(const PushMessage&)>> message_subs_;
};

class LocalPush final : public Push {
  public:
    LocalPush(std::string log_path, engine::Log& log) : log_path_(std::move(log_path)), log_(log) {}
    void initialize(const std::string& app_id) override;
    const std::vector<std::string>& initialized_with() const { return inits_; }

  private:
    std::string log_path_;
    engine::Log& log_;
    std::vector<std::string> inits_;
};

}  // namespace sdk
