// The consent SDK (the user messaging platform of the ads service) as the game sees it:
// update the consent information, ask whether a form is available and what the status is,
// load the form and show it. Every callback runs on the main thread, from a later frame.
//
// What ships (LocalConsent) asks the player itself: its form is a panel "ConsentForm" with
// the buttons "Accept" and "Refuse" put at the roots of the loaded scene. Consent is
// required until the player has answered once; the answer is kept by the SDK in its own
// file, "consent.file" (a setting), else consent.json under the user's data folder, never in
// the game's saved keys. With the setting "consent.required" = "false" consent is not
// required at all. Scenarios get ScriptedConsent, whose answers the scenario sets.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/Deferred.hpp"

namespace engine {
class Runtime;
}

namespace sdk {

// The status values the SDK reports.
enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };
// "Unknown", "NotRequired", "Required", "Obtained".
const char* consent_status_name(ConsentStatus s);

struct FormError {
    int code = 0;
    std::string message;
    // As a log line shows the error object.
    std::string to_string() const;
};

struct ConsentRequestParameters {
    bool tag_for_under_age_of_consent = false;
};

class ConsentForm {
  public:
    virtual ~ConsentForm() = default;
    // Shows the form; dismissed runs when the player has closed it (with an error when it
    // could not be shown).
    virtual void show(std::function<void(const FormError*)> dismissed) = 0;
};

class Consent {
  public:
    virtual ~Consent() = default;
    virtual void update(const ConsentRequestParameters& params,
                        std::function<void(const FormError*)> done) = 0;
    virtual bool is_consent_form_available() const = 0;
    virtual ConsentStatus consent_status() const = 0;
    virtual void load_form(
        std::function<void(std::shared_ptr<ConsentForm>, const FormError*)> done) = 0;
};

class LocalConsent : public Consent, public std::enable_shared_from_this<LocalConsent> {
  public:
    // answer_file empty: the answer is kept in memory only.
    LocalConsent(engine::Runtime& rt, std::string answer_file, bool required);

    void update(const ConsentRequestParameters& params,
                std::function<void(const FormError*)> done) override;
    bool is_consent_form_available() const override;
    ConsentStatus consent_status() const override;
    void load_form(
        std::function<void(std::shared_ptr<ConsentForm>, const FormError*)> done) override;

    // Once a frame: owed callbacks run.
    void step() { deferred_.run(); }
    // The player's answer on the form in front: kept, the panel closes, the form reports
    // its dismissal. False when no form is in front.
    bool answer(bool accepted);
    // The player closes the form without answering.
    bool dismiss();

    // --- what a tester reads ---
    int updates() const { return updates_; }
    int loads() const { return loads_; }
    int shows() const { return shows_; }
    bool showing() const { return bool(dismissed_); }
    std::optional<bool> answered() const { return answer_; }
    const ConsentRequestParameters& last_params() const { return params_; }

  protected:
    // How the next update, load or show answers: nullopt is no error.
    virtual std::optional<FormError> update_error() { return std::nullopt; }
    virtual std::optional<FormError> load_error() { return std::nullopt; }
    virtual std::optional<FormError> show_error() { return std::nullopt; }
    virtual bool form_available() const { return true; }
    virtual ConsentStatus status_now() const;

    engine::Runtime& rt_;
    Deferred deferred_;
    bool updated_ = false;

  private:
    class Form;
    void close_form(std::optional<bool> accepted);

    std::string file_;
    bool required_;
    std::optional<bool> answer_;
    ConsentRequestParameters params_;
    std::function<void(const FormError*)> dismissed_;
    int updates_ = 0, loads_ = 0, shows_ = 0;
};

// The scenario's consent SDK: the answers of update, load and show, the form's availability
// and the status are set by the scenario (docs/services.md).
class ScriptedConsent final : public LocalConsent {
  public:
    explicit ScriptedConsent(engine::Runtime& rt) : LocalConsent(rt, "", true) {}
    std::optional<FormError> next_update_error, next_load_error, next_show_error;
    bool available = true;
    // Set: the status reported whatever was answered.
    std::optional<ConsentStatus> status;

  protected:
    std::optional<FormError> update_error() override { return take(next_update_error); }
    std::optional<FormError> load_error() override { return take(next_load_error); }
    std::optional<FormError> show_error() override { return take(next_show_error); }
    bool form_available() const override { return available; }
    ConsentStatus status_now() const override {
        return status ? *status : LocalConsent::status_now();
    }

  private:
    static std::optional<FormError> take(std::optional<FormError>& e) {
        auto v = std::move(e);
        e.reset();
        return v;
    }
};

}  // namespace sdk
