/*
 * Drives one income button from the reward timer and sells rentals through handlers generated from
 * a table. At start the timer is asked to initialize the slot; its answer fills in the text and
 * whether the button can be pressed, then Refresh decides whether frames go on polling the
 * countdown. A press goes to the timer, and an expired result initializes the slot again.
 * Purchases run apart from this, on the store and the wallet, without the timer.
 */
#include "core/TimerButtonScript.hpp"

#include <array>
#include <utility>

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "sdk/RewardTimer.hpp"

namespace {

// The twenty rentals: a one-time payment that records the slot's flag.
struct Rental {
    const char* handler;
    int price;
    const char* flag;
};

// Rows are addressed by position: row n's handler name is bound to rent<n>, and kLoggedRental
// picks row 15, rentKURUYUK_bir. Moving that row means changing the constant too.
constexpr std::array<Rental, 20> kRentals{{
    {"rent_bir", 120000, "rent1"},
    {"rent_iki", 150000, "rent2"},
    {"rent_uc", 100000, "rent3"},
    {"rent_dort", 90000, "rent4"},
    {"rent_bes", 170000, "rent5"},
    {"rentCARGO_bir", 245000, "rentcargo1"},
    {"rentCARGO_iki", 235000, "rentcargo2"},
    {"rentCARGO_uc", 295000, "rentcargo3"},
    {"rentCARGO_dort", 75000, "rentcargo4"},
    {"rentCARGO_bes", 1000, "rentcargo5"},
    {"renttanker_bir", 415000, "renttanker1"},
    {"renttanker_iki", 125000, "renttanker2"},
    {"renttanker_uc", 115000, "renttanker3"},
    {"renttanker_dort", 213000, "renttanker4"},
    {"renttanker_bes", 272000, "renttanker5"},
    {"rentKURUYUK_bir", 1000, "kuruyuk1"},
    {"rentKURUYUK_iki", 1000, "kuruyuk2"},
    {"rentKURUYUK_uc", 1000, "kuruyuk3"},
    {"rentKURUYUK_dort", 1000, "kuruyuk4"},
    {"rentKURUYUK_bes", 1000, "kuruyuk5"},
}};

// The dry-cargo truck's first rental reports its flag in the log as well.
constexpr std::size_t kLoggedRental = 15;

}  // namespace

sdk::RewardTimer* TimerButtonScript::timer() {
    auto* t = runtime().service<sdk::RewardTimer>();
    if (!t) log().error("TimerButtonScript: no reward timer service");
    return t;
}

void TimerButtonScript::on_start() { initialize_slot(); }

void TimerButtonScript::initialize_slot() {
    auto* t = timer();
    if (!t) return;
    engine::Ref<TimerButtonScript> self(this);
    t->initialize(timer_button_name(buttonID), [self](const std::string& remaining, bool pressable,
                                                      const std::string& complete) {
        if (auto* s = self.get()) s->InitializationComplete(remaining, pressable, complete);
    });
}

void TimerButtonScript::InitializationComplete(const std::string& remaining, bool pressable,
                                               const std::string& complete) {
    // Stored before Refresh runs, because an already expired slot shows this text at once.
    completeText = complete;
    if (auto* text = buttonText.get()) text->text = remaining;
    if (auto* button = buttonScript.get()) button->interactable = pressable;
    Refresh();
}

// Writes the remaining time first, then replaces it with the completion text if the countdown is
// over. Expiry also clears initialized, which stops the polling in on_frame until the slot is
// initialized again.
void TimerButtonScript::Refresh() {
    auto* t = timer();
    if (!t) return;
    std::string slot = timer_button_name(buttonID);
    if (auto* text = buttonText.get()) text->text = t->remaining_text(slot);
    if (t->time_expired(slot)) {
        if (auto* text = buttonText.get()) text->text = completeText;
        if (auto* button = buttonScript.get()) button->interactable = true;
        initialized = false;
    } else {
        initialized = true;
    }
}

void TimerButtonScript::on_frame() {
    if (!initialized) return;
    currentTime += time().delta;
    // The count restarts from zero without carrying the excess over, so frames of 0.25 s refresh
    // every 0.5 s, not every 0.3 s.
    if (currentTime > refreshTime) {
        currentTime = 0;
        Refresh();
    }
}

void TimerButtonScript::RewardButtonClicked() {
    auto* t = timer();
    if (!t) return;
    engine::Ref<TimerButtonScript> self(this);
    t->button_clicked(timer_button_name(buttonID), [self](bool expired) {
        if (auto* s = self.get()) s->ClickResult(expired);
    });
}

void TimerButtonScript::ClickResult(bool expired) {
    // A press before expiry changes nothing here. After expiry the slot is initialized again,
    // which updates the button and resumes polling if a new countdown is running.
    if (expired) initialize_slot();
}

void TimerButtonScript::buy_rental(std::size_t row) {
    const Rental& r = kRentals[row];
    // Tests the stored balance, not the wallet's cached copy, which can be a frame old. A balance
    // equal to the price is enough: 120000 buys rent_bir and leaves 0.
    if (store().get_int(totalMoneyKey) < r.price) {
        engine::set_active(yetersiz, true);
        return;
    }
    store().set_int(r.flag, 1);
    store().set_int(totalMoneyKey, T_Money::add_wrapping(store().get_int(totalMoneyKey), -r.price));
    if (auto* wallet = T_Money::instance.get()) wallet->UpdateDisplay();
    if (row == kLoggedRental) log().info("DURUM" + std::to_string(store().get_int(r.flag)));
}

template <std::size_t row>
void TimerButtonScript::rent() {
    buy_rental(row);
}

namespace {

// The fold makes one registration per row, so row 0 registers "rent_bir" with rent<0>. The indices
// come from the table's size, which keeps handlers and rows in step.
template <std::size_t... rows>
void describe_rentals(engine::Schema<TimerButtonScript>& s, std::index_sequence<rows...>) {
    (s.handler(kRentals[rows].handler, &TimerButtonScript::rent<rows>), ...);
}

}  // namespace

void TimerButtonScript::describe(engine::Schema<TimerButtonScript>& s) {
    s.field("buttonID", &TimerButtonScript::buttonID)
        .field("buttonScript", &TimerButtonScript::buttonScript)
        .field("buttonText", &TimerButtonScript::buttonText)
        .field("completeText", &TimerButtonScript::completeText)
        .field("currentTime", &TimerButtonScript::currentTime)
        .field("initialized", &TimerButtonScript::initialized)
        .field("yetersiz", &TimerButtonScript::yetersiz)
        .field("totalMoneyKey", &TimerButtonScript::totalMoneyKey)
        .handler("RewardButtonClicked", &TimerButtonScript::RewardButtonClicked);
    describe_rentals(s, std::make_index_sequence<kRentals.size()>{});
}

CURBSIDE_COMPONENT(TimerButtonScript)
