/*
 * Passes a button press to the ad controller and applies the unlock when its callback comes. The
 * callback runs a frame after the ad has closed, so it reaches this component through an
 * engine::Ref. The unlock changes scene objects only; nothing is saved here.
 */
#include "monetisation/odulotoyol.hpp"

#include "engine/Log.hpp"
#include "engine/Runtime.hpp"
#include "mission/egitimkontrol.hpp"
#include "monetisation/Admobads.hpp"

void odulotoyol::describe(engine::Schema<odulotoyol>& s) {
    s.field("reklamizle", &odulotoyol::reklamizle)
        .field("otoyol", &odulotoyol::otoyol)
        .handler("bannergizle", &odulotoyol::bannergizle)
        .handler("rewardads_show", &odulotoyol::rewardads_show)
        .handler("gecisac", &odulotoyol::gecisac);
}

void odulotoyol::bannergizle() {
    if (auto* ads = Admobads::Instance()) ads->HideAd();
}

void odulotoyol::rewardads_show() {
    auto* ads = Admobads::Instance();
    if (!ads) return;
    engine::Ref<odulotoyol> self(this);
    ads->ShowRewardVideo([self](bool completed) {
        if (auto* offer = self.get()) offer->CompleteMethod(completed);
    });
}

void odulotoyol::CompleteMethod(bool) {
    engine::set_active(reklamizle, false);
    if (auto* b = otoyol.get()) b->interactable = true;
    // The button is already unlocked when the gate runs, and stays so where no gate exists.
    if (auto* gate = egitimkontrol::instance.get()) gate->kontrol();
    log().info("on ");
}

CURBSIDE_COMPONENT(odulotoyol)
