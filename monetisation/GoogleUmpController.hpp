// The consent flow of the ads service: on start it asks the consent SDK whether consent is
// needed, loads the consent form when one is available and shows it while consent is
// required; after the player dismisses it a new form is loaded (and shown only if consent is
// still required). It does not gate the ads, and it keeps nothing in the saved keys: the
// consent SDK keeps the answer.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "sdk/Consent.hpp"

class GoogleUmpController : public engine::Component {
  public:
    // Devices that get test forms; the consent request does not carry them.
    std::vector<std::string> TEST_DEVICE_IDS{"SIMULATOR", "CURBSIDE-TEST-DEVICE-0001"};
    std::shared_ptr<sdk::ConsentForm> _consentForm;

    void on_create() override;
    void on_start() override;
    void OnConsentInfoUpdated(const sdk::FormError* error);
    void LoadForm();
    void OnLoadConsentForm(std::shared_ptr<sdk::ConsentForm> consentForm,
                           const sdk::FormError* error);
    void OnShowForm(const sdk::FormError* error);
    static void describe(engine::Schema<GoogleUmpController>& s);

  private:
    sdk::Consent* consent() const;
};
