/*
 * Provides the messaging and push services locally, with scenario commands to drive and check
 * them. Tokens and messages reach subscribers through callbacks posted to deferred_, not called in
 * place, and install has the runtime call step() on the messaging object. When a log path is set,
 * each token refresh, message and initialization also adds one JSON line to that file.
 */
#include "sdk/Push.hpp"

#include <nlohmann/json.hpp>
#include <random>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/UserData.hpp"

namespace sdk {

// Keeps the first four characters and adds an ellipsis. For "héllo" the loop takes h, é (two
// bytes), l and l, so end is 5 and the result is "héll…". An empty token gives the ellipsis alone.
std::string masked_token(const std::string& token) {
    // Whole UTF-8 characters only, so a log line never ends in half of one.
    std::size_t end = 0;
    for (int chars = 0; end < token.size() && chars < 4; ++chars) {
        // The lead byte is counted first, then the bytes of the form 10xxxxxx that continue the
        // same character.
        ++end;
        while (end < token.size() && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80) ++end;
    }
    return token.substr(0, end) + "…";
}

LocalMessaging::LocalMessaging(std::string token, std::string log_path, engine::Log& log)
    : token_(std::move(token)), log_path_(std::move(log_path)), log_(log) {}

void LocalMessaging::write(const std::string& line) {
    if (!log_path_.empty()) append_line(log_path_, line, log_);
}

void LocalMessaging::subscribe_token_received(std::function<void(const std::string&)> f) {
    // Copied rather than moved, because f is used again below for the token that already exists.
    token_subs_.push_back(f);
    if (token_.empty()) return;
    // The token is captured by value, so a refresh before the callback runs does not change what
    // it delivers.
    deferred_.post([f, t = token_] { f(t); });
}

void LocalMessaging::subscribe_message_received(std::function<void(const PushMessage&)> f) {
    // Unlike a token, a message delivered before this call is not repeated to the new subscriber.
    message_subs_.push_back(std::move(f));
}

void LocalMessaging::refresh_token(std::string token) {
    // Stored before the callbacks are posted, so that they, and anyone who subscribes later, get
    // the new token.
    token_ = std::move(token);
    write(nlohmann::json{{"event", "token"}, {"token", masked_token(token_)}}.dump());
    for (const auto& f : token_subs_) deferred_.post([f, t = token_] { f(t); });
}

void LocalMessaging::deliver(PushMessage m) {
    write(nlohmann::json{{"event", "message"}, {"from", m.from}, {"message_id", m.message_id}}
              .dump());
    // Each callback holds its own copy of the message, since m is gone once this function returns.
    for (const auto& f : message_subs_) deferred_.post([f, m] { f(m); });
}

void LocalPush::initialize(const std::string& app_id) {
    // Recorded even without a log path, because expect_push reads this list.
    inits_.push_back(app_id);
    if (!log_path_.empty())
        append_line(log_path_, nlohmann::json{{"event", "initialize"}, {"app_id", app_id}}.dump(),
                    log_);
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

// The device's token, made once and kept in the messaging SDK's own file.
std::string device_token(engine::Runtime& rt) {
    auto path = sdk::user_data_file(rt.app(), "push.token.file", "push-token");
    // An empty result, or one of line ends only, counts as no token and leads to a new one.
    std::string token = sdk::read_file(path);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    if (!token.empty()) return token;
    std::random_device rd;
    const char* hex = "0123456789abcdef";
    // 32 hex digits of 4 bits each, 128 bits in all.
    for (int i = 0; i < 32; ++i) token += hex[rd() % 16];
    engine::Log scratch;
    sdk::write_file(path, token + "\n", scratch);
    return token;
}

std::string push_command(engine::ScenarioRunner& r, const Args& a) {
    // The cast gives null when another implementation, or none, is registered, and the command
    // then reports that instead of acting.
    auto* m = dynamic_cast<sdk::LocalMessaging*>(r.runtime().service<sdk::Messaging>());
    if (!m) return "no local messaging SDK";
    if (a.size() == 2 && a[0] == "token") {
        m->refresh_token(a[1]);
        return {};
    }
    if ((a.size() == 2 || a.size() == 3) && a[0] == "message") {
        m->deliver({a[1], a.size() == 3 ? a[2] : "m-1"});
        return {};
    }
    return "usage: push token \"TOKEN\", push message \"FROM\" [\"ID\"]";
}

std::string expect_push(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect push subscribers token|message N, expect push init \"APP_ID\"|none";
    auto* m = dynamic_cast<sdk::LocalMessaging*>(r.runtime().service<sdk::Messaging>());
    auto* p = dynamic_cast<sdk::LocalPush*>(r.runtime().service<sdk::Push>());
    if (!m || !p) return "no local push SDKs";
    if (a.size() == 3 && a[0] == "subscribers" && (a[1] == "token" || a[1] == "message")) {
        // The count is compared as text, so "2" matches two subscribers but "02" does not.
        auto found =
            std::to_string(a[1] == "token" ? m->token_subscribers() : m->message_subscribers());
        return found == a[2] ? ""
                             : "expected " + a[2] + " " + a[1] + " subscribers, found " + found;
    }
    if (a.size() == 2 && a[0] == "init") {
        // The ids are joined in call order with spaces: after "a" and then "b" the expected
        // argument is "a b".
        std::string found;
        for (const auto& id : p->initialized_with()) found += (found.empty() ? "" : " ") + id;
        if (found.empty()) found = "none";
        return found == a[1] ? "" : "expected push initialised with " + a[1] + ", found " + found;
    }
    return usage;
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::LocalMessaging> m;
    std::shared_ptr<sdk::LocalPush> p;
    if (mode == engine::RunMode::Game) {
        auto log_path = sdk::user_data_file(rt.app(), "push.log.file", "push.jsonl");
        m = std::make_shared<sdk::LocalMessaging>(device_token(rt), log_path, rt.log());
        p = std::make_shared<sdk::LocalPush>(log_path, rt.log());
    } else {
        // With no token, subscribers hear nothing until refresh_token runs, and with no path
        // nothing is written to disk.
        m = std::make_shared<sdk::LocalMessaging>("", "", rt.log());
        p = std::make_shared<sdk::LocalPush>("", rt.log());
    }
    rt.set_service<sdk::Messaging>(m);
    rt.set_service<sdk::Push>(p);
    // The lambda shares ownership, so the messaging object lives as long as the step that uses it.
    rt.add_service_step([m] { m->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("push", push_command);
    runner.add_command("expect push", expect_push, true);
}

// Initializing this constant performs the registration during static initialization.
[[maybe_unused]] const bool registered = engine::register_extension({"push", install, commands});

}  // namespace
