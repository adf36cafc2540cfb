/*
 * Starts the ad loads from a delayed sequence and turns a rewarded ad's callback into the drift
 * unlock. The two are independent: a press before the rewarded load has answered finds no ad held,
 * so its callback never comes and the prompt stays.
 */
#include "monetisation/odulvideoegitim.hpp"

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "monetisation/Admobads.hpp"

void odulvideoegitim::describe(engine::Schema<odulvideoegitim>& s) {
    s.field("reklamizle", &odulvideoegitim::reklamizle)
        .field("drift", &odulvideoegitim::drift)
        .handler("bannergizle", &odulvideoegitim::bannergizle)
        .handler("rewardads_show", &odulvideoegitim::rewardads_show)
        .handler("gecisac", &odulvideoegitim::gecisac);
}

void odulvideoegitim::on_start() { start_sequence("LoadAds", LoadAds()); }

engine::Sequence odulvideoegitim::LoadAds() {
    co_await engine::seconds(1);
    // Looked up after the wait, so a controller created during that second is still found.
    auto* ads = Admobads::Instance();
    if (!ads) co_return;
    ads->LoadAdBanner();
    ads->LoadAdOpen();
    ads->LoadAdReward();
    ads->LoadAdInter();
}

void odulvideoegitim::bannergizle() {
    if (auto* ads = Admobads::Instance()) ads->HideAd();
}

void odulvideoegitim::rewardads_show() {
    auto* ads = Admobads::Instance();
    if (!ads) return;
    engine::Ref<odulvideoegitim> self(this);
    ads->ShowRewardVideo([self](bool completed) {
        if (auto* offer = self.get()) offer->CompleteMethod(completed);
    });
}

// The result is ignored: an ad closed early unlocks the button as well.
void odulvideoegitim::CompleteMethod(bool) {
    if (auto* b = drift.get()) b->interactable = true;
    engine::set_active(reklamizle, false);
    log().info("on ");
}

CURBSIDE_COMPONENT(odulvideoegitim)
