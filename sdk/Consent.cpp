/*
 * Keeps a player's consent answer and reports it through callbacks that are posted to a deferred
 * queue and run by the per-frame step. A successful update has to come first: until its callback
 * has run, the status is Unknown and no form is available. Then a form can be loaded and shown,
 * and its buttons lead back to the SDK object, which stores the answer, removes the panel and owes
 * the dismissal callback. Scenario commands drive the same object through a scripted subclass that
 * overrides errors, availability and status.
 */
#include "sdk/Consent.hpp"

#include <nlohmann/json.hpp>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scenario.hpp"
#include "sdk/Panels.hpp"
#include "sdk/ScenarioReadings.hpp"
#include "sdk/UserData.hpp"

namespace sdk {

const char* consent_status_name(ConsentStatus s) {
    switch (s) {
        case ConsentStatus::NotRequired:
            return "NotRequired";
        case ConsentStatus::Required:
            return "Required";
        case ConsentStatus::Obtained:
            return "Obtained";
        default:
            return "Unknown";
    }
}

std::string FormError::to_string() const {
    return "FormError(" + std::to_string(code) + "): " + message;
}

// Holds the SDK weakly, so a form the game keeps does not keep the SDK alive; once the SDK is
// gone, show does nothing and its callback never runs.
class LocalConsent::Form final : public ConsentForm {
  public:
    explicit Form(std::weak_ptr<LocalConsent> sdk) : sdk_(std::move(sdk)) {}
    void show(std::function<void(const FormError*)> dismissed) override {
        auto s = sdk_.lock();
        if (!s) return;
        // Counted before the error is looked at, so a show that fails counts too.
        ++s->shows_;
        if (auto e = s->show_error()) {
            // The error is copied into the lambda, so the pointer the handler gets is good only
            // during that call.
            s->deferred_.post([dismissed, e] {
                if (dismissed) dismissed(&*e);
            });
            return;
        }
        // The stored handler is also the mark that a form is in front: showing, answer and dismiss
        // all test it.
        s->dismissed_ = std::move(dismissed);
        auto& panel = make_panel(s->rt_, "ConsentForm",
                                 "We and our ad partners use data to show you ads. Do you agree?");
        std::weak_ptr<LocalConsent> weak = s;
        add_button(panel, "Accept", "Accept", [weak] {
            if (auto c = weak.lock()) c->answer(true);
        });
        add_button(panel, "Refuse", "Refuse", [weak] {
            if (auto c = weak.lock()) c->answer(false);
        });
    }

  private:
    std::weak_ptr<LocalConsent> sdk_;
};

LocalConsent::LocalConsent(engine::Runtime& rt, std::string answer_file, bool required)
    : rt_(rt), file_(std::move(answer_file)), required_(required) {
    if (file_.empty()) return;
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object, so the player simply counts as not having answered.
    auto j = nlohmann::json::parse(read_file(file_), nullptr, false);
    if (j.is_object() && j.contains("consent") && j["consent"].is_string()) {
        auto v = j["consent"].get<std::string>();
        // Any other word leaves answer_ empty, and the player is asked again.
        if (v == "accepted" || v == "refused") answer_ = v == "accepted";
    }
}

// The error is picked at the call, but updated_ changes only when the posted callback runs. A
// failed update does not undo an earlier successful one.
void LocalConsent::update(const ConsentRequestParameters& params,
                          std::function<void(const FormError*)> done) {
    ++updates_;
    params_ = params;
    auto e = update_error();
    // weak_from_this needs the object to be owned by a shared_ptr; otherwise lock gives null and
    // done would never be called.
    deferred_.post([self = weak_from_this(), done, e] {
        auto s = self.lock();
        if (!s) return;
        if (!e) s->updated_ = true;
        if (done) done(e ? &*e : nullptr);
    });
}

bool LocalConsent::is_consent_form_available() const { return updated_ && form_available(); }

ConsentStatus LocalConsent::consent_status() const { return status_now(); }

// The order of the tests matters: without a successful update even consent that is not required
// reads as Unknown. The last line tests whether there is an answer, not which one, so a refusal is
// Obtained as well.
ConsentStatus LocalConsent::status_now() const {
    if (!updated_) return ConsentStatus::Unknown;
    if (!required_) return ConsentStatus::NotRequired;
    return answer_ ? ConsentStatus::Obtained : ConsentStatus::Required;
}

void LocalConsent::load_form(
    std::function<void(std::shared_ptr<ConsentForm>, const FormError*)> done) {
    ++loads_;
    auto e = load_error();
    // The handler gets either a form or an error, and null for the other. Each successful load
    // makes a new form.
    deferred_.post([self = weak_from_this(), done, e] {
        auto s = self.lock();
        if (!s || !done) return;
        if (e) return done(nullptr, &*e);
        done(std::make_shared<Form>(s), nullptr);
    });
}

// Shared end of answer and dismiss. With nullopt an answer given earlier stays as it was, in
// memory and in the file.
void LocalConsent::close_form(std::optional<bool> accepted) {
    if (accepted) {
        answer_ = accepted;
        if (!file_.empty()) {
            nlohmann::json j{{"consent", *accepted ? "accepted" : "refused"}};
            write_file(file_, j.dump() + "\n", rt_.log());
        }
    }
    for (const auto& root : rt_.roots())
        if (root->name == "ConsentForm") rt_.destroy(root.get());
    auto dismissed = std::move(dismissed_);
    // A moved-from std::function may still hold something, so it is emptied explicitly; otherwise
    // showing could stay true.
    dismissed_ = nullptr;
    // Posted rather than called, so the game's handler does not run inside the button click that
    // closed the form.
    deferred_.post([dismissed] {
        if (dismissed) dismissed(nullptr);
    });
}

// Without a form in front nothing is recorded or written.
bool LocalConsent::answer(bool accepted) {
    if (!dismissed_) return false;
    close_form(accepted);
    return true;
}

bool LocalConsent::dismiss() {
    if (!dismissed_) return false;
    close_form(std::nullopt);
    return true;
}

}  // namespace sdk

// --- scenario commands: docs/services.md -------------------------------------------------
namespace {

using Args = std::vector<std::string>;

// Null when the service is a plain LocalConsent, as installed for the game.
sdk::ScriptedConsent* scripted(engine::ScenarioRunner& r) {
    return dynamic_cast<sdk::ScriptedConsent*>(r.runtime().service<sdk::Consent>());
}

std::optional<sdk::ConsentStatus> status_word(const std::string& w) {
    if (w == "unknown") return sdk::ConsentStatus::Unknown;
    if (w == "not-required") return sdk::ConsentStatus::NotRequired;
    if (w == "required") return sdk::ConsentStatus::Required;
    if (w == "obtained") return sdk::ConsentStatus::Obtained;
    return std::nullopt;
}

// "ok" clears the error; "error TEXT" sets it.
bool error_arg(const Args& a, std::optional<sdk::FormError>& slot) {
    if (a.size() == 2 && a[1] == "ok") {
        slot.reset();
        return true;
    }
    if (a.size() == 3 && a[1] == "error") {
        // Scenario errors all carry code 1; only the text can be chosen.
        slot = sdk::FormError{1, a[2]};
        return true;
    }
    // The slot is left untouched, and consent_command goes on to its usage text.
    return false;
}

std::string consent_command(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: consent update|load|show ok|error \"TEXT\", consent available true|false, "
        "consent status unknown|not-required|required|obtained, consent answer accept|refuse, "
        "consent dismiss";
    auto* c = scripted(r);
    if (!c) return "no scripted consent SDK";
    if (a.empty()) return usage;
    if (a[0] == "update" && error_arg(a, c->next_update_error)) return {};
    if (a[0] == "load" && error_arg(a, c->next_load_error)) return {};
    if (a[0] == "show" && error_arg(a, c->next_show_error)) return {};
    if (a.size() == 2 && a[0] == "available" && (a[1] == "true" || a[1] == "false")) {
        c->available = a[1] == "true";
        return {};
    }
    if (a.size() == 2 && a[0] == "status") {
        auto s = status_word(a[1]);
        if (!s) return usage;
        // Overrides the computed status until an answer command clears it; there is no word for
        // clearing it alone.
        c->status = s;
        return {};
    }
    if (a.size() == 2 && a[0] == "answer" && (a[1] == "accept" || a[1] == "refuse")) {
        // An answered form is obtained consent, whatever the scenario said before.
        c->status.reset();
        return c->answer(a[1] == "accept") ? "" : "no consent form is showing";
    }
    if (a.size() == 1 && a[0] == "dismiss") return c->dismiss() ? "" : "no consent form is showing";
    return usage;
}

std::string expect_consent(engine::ScenarioRunner& r, const Args& a) {
    const char* usage =
        "usage: expect consent updates|loads|shows N, expect consent showing true|false, "
        "expect consent under-age true|false, expect consent answer accepted|refused|none";
    auto* c = scripted(r);
    if (!c) return "no scripted consent SDK";
    auto count = [](int n) { return std::to_string(n); };
    // The readings are lambdas that turn the current value into text, to be compared with the
    // words of the command.
    return sdk::expect_reading(
        "consent", a, usage,
        {{"updates", [&] { return count(c->updates()); }},
         {"loads", [&] { return count(c->loads()); }},
         {"shows", [&] { return count(c->shows()); }},
         {"showing", [&] { return sdk::word(c->showing()); }},
         {"under-age", [&] { return sdk::word(c->last_params().tag_for_under_age_of_consent); }},
         {"answer", [&] {
              // The first test asks whether there is an answer at all, the second reads it; a form
              // closed without an answer still gives "none" if none was given before.
              return std::string(!c->answered() ? "none" : *c->answered() ? "accepted" : "refused");
          }}});
}

void install(engine::Runtime& rt, engine::RunMode mode) {
    std::shared_ptr<sdk::LocalConsent> c;
    // Only the exact text "false" turns the requirement off; an unset or misspelt setting leaves
    // consent required. The scripted SDK passes an empty file name, so scenarios leave no answer
    // behind.
    if (mode == engine::RunMode::Game)
        c = std::make_shared<sdk::LocalConsent>(
            rt, sdk::user_data_file(rt.app(), "consent.file", "consent.json"),
            rt.app().setting("consent.required") != "false");
    else
        c = std::make_shared<sdk::ScriptedConsent>(rt);
    rt.set_service<sdk::Consent>(c);
    rt.add_service_step([c] { c->step(); });
}

void commands(engine::ScenarioRunner& runner) {
    runner.add_command("consent", consent_command);
    runner.add_command("expect consent", expect_consent, true);
}

// Initialising this constant is what registers the extension, before main runs its own code.
[[maybe_unused]] const bool registered = engine::register_extension({"consent", install, commands});

}  // namespace
