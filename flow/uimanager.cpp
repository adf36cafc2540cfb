/*
 * Connects reward buttons to rewarded ads and pays out when an ad reports completion. Each ad
 * button passes its own member callback to ShowRewarded; when the ad closes, the callback logs the
 * result and grants the reward only if the ad was completed. Three callbacks hand the grant to
 * nosshow, failedmenu or winmenu, while windrift does its own. Widgets that a scene leaves unset
 * are skipped one by one, so the rest of the grant still happens.
 */
#include "flow/uimanager.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "monetisation/Admobads.hpp"

void uimanager::describe(engine::Schema<uimanager>& s) {
    s.field("odul", &uimanager::odul)
        .field("nos", &uimanager::nos)
        .field("failed", &uimanager::failed)
        .field("levelgec", &uimanager::levelgec)
        .field("paraxdrift", &uimanager::paraxdrift)
        .field("ses", &uimanager::ses)
        .field("nextwin", &uimanager::nextwin)
        .field("parax", &uimanager::parax)
        .field("win", &uimanager::win)
        .handler("failedmenu", &uimanager::failedmenu)
        .handler("winmenu", &uimanager::winmenu)
        .handler("nosshow", &uimanager::nosshow)
        .handler("NosReward", &uimanager::NosReward)
        .handler("FailedReward", &uimanager::FailedReward)
        .handler("WINReward", &uimanager::WINReward)
        .handler("WINRdrift", &uimanager::WINRdrift);
}

void uimanager::on_start() {
    if (auto* ads = Admobads::Instance()) ads->ShowAd();
}

void uimanager::failedmenu() {
    if (auto* a = ses.get()) a->play();
    // The reward button goes dead once its reward is granted, and the skip button becomes usable
    // in its place.
    if (auto* b = failed.get()) b->interactable = false;
    if (auto* b = levelgec.get()) b->interactable = true;
}

void uimanager::winmenu() {
    if (auto* a = win.get()) a->play();
    if (auto* b = nextwin.get()) b->interactable = false;
    if (auto* t = parax.get()) t->text = "2000";
    // The sum wraps round past the largest integer instead of overflowing.
    store().set_int("Coins", T_Money::add_wrapping(store().get_int("Coins"), 1000));
}

// Swaps the offer for the nitro panel; nosreward calls this after a completed ad.
void uimanager::nosshow() {
    engine::set_active(odul, false);
    engine::set_active(nos, true);
}

void uimanager::NosReward() { ShowRewarded(&uimanager::nosreward); }
void uimanager::FailedReward() { ShowRewarded(&uimanager::fall); }
void uimanager::WINReward() { ShowRewarded(&uimanager::winRW); }
void uimanager::WINRdrift() { ShowRewarded(&uimanager::windrift); }

void uimanager::ShowRewarded(void (uimanager::*callback)(bool)) {
    auto* ads = Admobads::Instance();
    // With no ad controller the press ends here: the callback never runs and nothing is granted.
    if (!ads) return;
    // The panel's scene may be gone by the time the ad closes.
    engine::Ref<uimanager> self(this);
    // The lambda holds a Ref and looks the panel up again when the ad closes; capturing the bare
    // this pointer could leave it dangling after a scene change.
    ads->ShowRewardVideo([self, callback](bool completed) {
        if (auto* panel = self.get()) (panel->*callback)(completed);
    });
}

// Called before the completion test in each callback, so ads closed early are logged too.
void uimanager::LogClosed(bool completed) {
    log().info(std::string("Closed rewarded from: ") + (completed ? "True" : "False"));
}

void uimanager::nosreward(bool completed) {
    LogClosed(completed);
    if (completed) nosshow();
}

void uimanager::fall(bool completed) {
    LogClosed(completed);
    if (completed) failedmenu();
}

void uimanager::winRW(bool completed) {
    LogClosed(completed);
    if (completed) winmenu();
}

void uimanager::windrift(bool completed) {
    LogClosed(completed);
    // An ad closed early leaves the stored reward and the button as they were.
    if (!completed) return;
    if (auto* a = ses.get()) a->play();
    if (auto* b = failed.get()) b->interactable = false;
    // Doubling again and again must not wrap the saved reward round to a negative number.
    const std::int64_t twice = std::int64_t{store().get_int("drift")} * 2;
    // The product is taken in 64 bits and then limited to the int range: 700 becomes 1400, while
    // 1500000000 doubles to 3000000000 and is stored as 2147483647.
    const int doubled = static_cast<int>(std::clamp<std::int64_t>(twice, INT32_MIN, INT32_MAX));
    store().set_int("drift", doubled);
    // Shows the doubled total that was just stored, not the amount added.
    if (auto* t = parax.get()) t->text = std::to_string(doubled);
}

CURBSIDE_COMPONENT(uimanager)
