/*
 * Runs the consent dialogue as a chain of SDK callbacks: the update answer leads to a form load,
 * the loaded form to a show, and its dismissal back to a load. The chain ends when a loaded form
 * finds the status no longer Required, or at the first error, which is logged and not retried.
 * Each callback holds an engine::Ref, so an answer that comes after the component is gone is
 * dropped.
 */
#include "monetisation/GoogleUmpController.hpp"

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "sdk/Ads.hpp"

void GoogleUmpController::describe(engine::Schema<GoogleUmpController>& s) {
    s.field("TEST_DEVICE_IDS", &GoogleUmpController::TEST_DEVICE_IDS);
}

sdk::Consent* GoogleUmpController::consent() const { return runtime().service<sdk::Consent>(); }

void GoogleUmpController::on_create() {
    // These switches belong to the ads service, so they are set even where no consent service
    // exists.
    auto* ads = runtime().service<sdk::Ads>();
    if (!ads) return;
    ads->set_raise_ad_events_on_main_thread(true);
    ads->set_ios_app_pause_on_background(true);
}

void GoogleUmpController::on_start() {
    auto* c = consent();
    if (!c) return;
    sdk::ConsentRequestParameters request;
    request.tag_for_under_age_of_consent = false;
    engine::Ref<GoogleUmpController> self(this);
    c->update(request, [self](const sdk::FormError* error) {
        if (auto* ump = self.get()) ump->OnConsentInfoUpdated(error);
    });
}

void GoogleUmpController::OnConsentInfoUpdated(const sdk::FormError* error) {
    if (error) {
        log().error(error->to_string());
        return;
    }
    // Having no form to offer is not an error; the flow just stops here.
    auto* c = consent();
    if (c && c->is_consent_form_available()) LoadForm();
}

void GoogleUmpController::LoadForm() {
    auto* c = consent();
    if (!c) return;
    engine::Ref<GoogleUmpController> self(this);
    c->load_form([self](std::shared_ptr<sdk::ConsentForm> form, const sdk::FormError* error) {
        if (auto* ump = self.get()) ump->OnLoadConsentForm(std::move(form), error);
    });
}

void GoogleUmpController::OnLoadConsentForm(std::shared_ptr<sdk::ConsentForm> consentForm,
                                            const sdk::FormError* error) {
    if (error) {
        log().error(error->to_string());
        return;
    }
    // The field keeps the form alive while it is on screen, beyond this call.
    _consentForm = std::move(consentForm);
    auto* c = consent();
    if (!c || c->consent_status() != sdk::ConsentStatus::Required || !_consentForm) return;
    engine::Ref<GoogleUmpController> self(this);
    _consentForm->show([self](const sdk::FormError* e) {
        if (auto* ump = self.get()) ump->OnShowForm(e);
    });
}

void GoogleUmpController::OnShowForm(const sdk::FormError* error) {
    if (error) {
        log().error(error->to_string());
        return;
    }
    // This loops back to the status check in OnLoadConsentForm, which decides whether the new form
    // is shown.
    LoadForm();
}

CURBSIDE_COMPONENT(GoogleUmpController)
