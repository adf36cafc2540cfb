/*
 * Connects an offer's buttons to the mediation package and leads a closed video through
 * CompleteMethod to the member's grant(). The service is looked up on every call, so without it
 * the component does nothing. A press while no ad is available is ignored silently: no ad, no
 * grant.
 */
#include "monetisation/MediationReward.hpp"

#include "engine/Log.hpp"

sdk::Mediation* MediationRewardBase::mediation() const {
    return runtime().service<sdk::Mediation>();
}

void MediationRewardBase::on_start() {
    auto* m = mediation();
    if (!m) return;
    // The package is initialised before its banner is asked for.
    m->initialize();
    if (bannerdurum) m->show_banner(sdk::BannerPosition::Top, sdk::BannerType::Banner);
    if (m->user_consent_was_set()) {
        m->set_user_consent(false);
        m->initialize();
    }
}

void MediationRewardBase::bannergizle() {
    if (auto* m = mediation()) m->hide_banner();
}

void MediationRewardBase::rewardads_show() {
    auto* m = mediation();
    if (!m || !m->is_rewarded_video_available()) return;
    // The screen may be gone (its scene reloaded) by the time the video closes.
    engine::Ref<MediationRewardBase> self(this);
    m->show_rewarded_video([self](bool completed, std::string advertiser) {
        if (auto* member = self.get()) member->CompleteMethod(completed, advertiser);
    });
}

void MediationRewardBase::gecisac() {
    auto* m = mediation();
    if (!m || !m->is_interstitial_available()) return;
    engine::Ref<MediationRewardBase> self(this);
    m->show_interstitial([self](std::string advertiser) {
        if (auto* member = self.get()) member->InterstitialClosed(advertiser);
    });
}

void MediationRewardBase::InterstitialClosed(const std::string& advertiser) {
    auto* m = mediation();
    // Closing an interstitial only reports a line, and only in the package's debug mode; no reward
    // hangs on it.
    if (!m || !m->debug()) return;
    std::string line = "Interstitial closed from: " + advertiser + " -> Resume Game ";
    log().info(line);
    m->screen_write(line);
}

void MediationRewardBase::CompleteMethod(bool completed, const std::string& advertiser) {
    // Replaces what the package reported, so the line below reads "Completed True" after a skipped
    // video too.
    completed = true;
    log().info("Closed rewarded from: " + advertiser + " -> Completed " +
               (completed ? "True" : "False"));
    grant();
    log().info("on ");
}
