/*
 * Keeps the player's balance in the store under totalMoneyKey, with totalMoney as a copy that is
 * reread every frame and feeds the displays. Fixed grants find their amount in one table by their
 * own method pointer and add it to the stored balance, while charges compare the stored balance
 * with a price before subtracting. Both leave the copy alone, so the texts follow at the next
 * frame; SetMoney instead changes the copy and then stores it. on_start has to run before instance
 * and the sound source can be relied on.
 */
#include "core/T_Money.hpp"

#include <cstdint>
#include <string>

#include "engine/Runtime.hpp"

// Set by on_start, so the component that started last is the one found here.
engine::Ref<T_Money> T_Money::instance;

namespace {

// The fixed coin grants: each adds its amount to the stored balance; `refresh` says whether
// the main display is refreshed afterwards (it shows the cached balance, so the new figure
// appears from the next frame either way).
struct GrantRow {
    // The handler name that describe registers for this grant.
    const char* name;
    // Also the search key of grant_row, so each method should appear in one row only: the first
    // match wins.
    void (T_Money::*op)();
    int amount;
    bool refresh;
};

// Each row is used twice, by grant_row for the amount and by describe for the handler. A grant
// method that forwards to grant_row without having a row here would add nothing.
const GrantRow kGrants[] = {
    {"baslangic", &T_Money::baslangic, 50000, true},
    {"gunlukodul", &T_Money::gunlukodul, 1000, true},
    {"gunluk", &T_Money::gunluk, 500, false},
    {"coinreward", &T_Money::coinreward, 2000, true},
    {"bes", &T_Money::bes, 10000, true},
    {"bir", &T_Money::bir, 100000, true},
    {"iki", &T_Money::iki, 250000, true},
    {"uc", &T_Money::uc, 350000, true},
    {"dort", &T_Money::dort, 550000, true},
    {"coin50k", &T_Money::coin50k, 50000, true},
    {"coin250k", &T_Money::coin250k, 250000, true},
    {"coin350k", &T_Money::coin350k, 350000, true},
    {"coin500k", &T_Money::coin500k, 500000, true},
    {"yuzelli", &T_Money::yuzelli, 150000, false},
    // Rental income, paid by the rental timers.
    {"kirala1", &T_Money::kirala1, 1150, true},
    {"kirala2", &T_Money::kirala2, 2400, true},
    {"kirala3", &T_Money::kirala3, 1900, true},
    {"kirala4", &T_Money::kirala4, 1300, true},
    {"kirala5", &T_Money::kirala5, 2500, true},
    {"kiralacargo1", &T_Money::kiralacargo1, 3000, true},
    {"kiralacarg2", &T_Money::kiralacarg2, 2850, true},
    {"kiralacarg3", &T_Money::kiralacarg3, 3200, true},
    {"kiralacarg4", &T_Money::kiralacarg4, 750, true},
    {"kiralacarg5", &T_Money::kiralacarg5, 1000, true},
    {"kiralatanker1", &T_Money::kiralatanker1, 4100, true},
    {"kiralatanker2", &T_Money::kiralatanker2, 1200, true},
    {"kiralatanker3", &T_Money::kiralatanker3, 1390, true},
    {"kiralatanker4", &T_Money::kiralatanker4, 2100, true},
    {"kiralatanker5", &T_Money::kiralatanker5, 2890, true},
    {"kiralakuruyuk1", &T_Money::kiralakuruyuk1, 1000, true},
    {"kiralakuruyuk2", &T_Money::kiralakuruyuk2, 1000, true},
    {"kiralakuruyuk3", &T_Money::kiralakuruyuk3, 1000, true},
    {"kiralakuruyuk4", &T_Money::kiralakuruyuk4, 1000, true},
    {"kiralakuruyuk5", &T_Money::kiralakuruyuk5, 1000, true},
};

// Digits in groups of three joined by commas ("###,###,###,###" with a comma separator).
std::string grouped(int value) {
    std::string digits = std::to_string(value);
    // Index of the first real digit, which keeps a comma from following the minus sign: -123456
    // becomes "-123,456".
    std::size_t first = digits[0] == '-' ? 1 : 0;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Digits still to be written, this one included. A comma goes in when that is a multiple
        // of three: 1234567 has 6 left at index 1 and 3 left at index 4, giving "1,234,567".
        std::size_t left = digits.size() - i;
        if (i > first && left % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

// --- balance and display ----------------------------------------------------------------

int T_Money::add_wrapping(int balance, int amount) {
    // Signed overflow is undefined in C++, so the sum is made on unsigned values, which wrap:
    // 2147483600 plus 100 gives -2147483596.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(balance) +
                                     static_cast<std::uint32_t>(amount));
}

// The argument is an amount to add, not a new balance. A negative one takes money away without
// checking that there is enough.
void T_Money::SetMoney(int value) {
    // The copy changes before UpdateDisplay, so the new figure shows at once.
    totalMoney = add_wrapping(totalMoney, value);
    UpdateDisplay();
    store().set_int(totalMoneyKey, totalMoney);
}

void T_Money::ChangeMoney(int value) { SetMoney(value); }

// Writes the main text only, with a trailing space: 50 gives "50 " and 1400 gives "1,400 ".
// Negative balances fall under the first case and get no commas.
void T_Money::UpdateDisplay() {
    std::string shown = totalMoney < 51 ? std::to_string(totalMoney) : grouped(totalMoney);
    if (auto* t = totalMoneyText.get()) t->text = shown + " ";
}

// Id 0 plays buyClip and any other id errorClip; without a source nothing is played.
void T_Money::PlayAudio(int id) {
    auto* source = audioSource.get();
    if (!source) return;
    source->play_one_shot(id != 0 ? errorClip : buyClip);
}

// --- lifecycle ----------------------------------------------------------------------------

void T_Money::on_start() {
    // Replaces whatever the field held with the AudioSource found on this same object.
    audioSource = engine::Ref<engine::AudioSource>(object().get<engine::AudioSource>());
    totalMoney = store().get_int(totalMoneyKey);
    UpdateDisplay();
    instance = engine::Ref<T_Money>(this);
}

// All three texts first get plain digits, then UpdateDisplay rewrites the main one. A balance of
// 1400 thus reads "1400" in the second and third and "1,400 " in the main text.
void T_Money::on_frame() {
    totalMoney = store().get_int(totalMoneyKey);
    std::string plain = std::to_string(totalMoney);
    for (auto* ref : {&totalMoneyText, &totalMoneyText2, &totalMoneyText3})
        if (auto* t = ref->get()) t->text = plain;
    // The balance was read before this deletion, so the texts keep the old figure until the next
    // frame.
    if (input().pressed("H")) store().delete_all();
    UpdateDisplay();
}

// --- grants -------------------------------------------------------------------------------

void T_Money::grant(int amount, bool refresh) {
    // Starting from the stored balance lets grants within one frame add up: kirala1 called twice
    // adds 2300.
    store().set_int(totalMoneyKey, add_wrapping(store().get_int(totalMoneyKey), amount));
    if (refresh) UpdateDisplay();
}

// Finds the row by comparing method pointers and applies its amount and refresh flag. If no row
// matches, the balance stays as it is.
void T_Money::grant_row(void (T_Money::*op)()) {
    for (const auto& row : kGrants)
        if (row.op == op) return grant(row.amount, row.refresh);
}

// Each of these methods passes its own address, so amounts are changed in kGrants and not here.
// For example, bes on a balance of 1400 stores 11400.
void T_Money::baslangic() { grant_row(&T_Money::baslangic); }
void T_Money::gunlukodul() { grant_row(&T_Money::gunlukodul); }
void T_Money::gunluk() { grant_row(&T_Money::gunluk); }
void T_Money::coinreward() { grant_row(&T_Money::coinreward); }
void T_Money::bes() { grant_row(&T_Money::bes); }
void T_Money::bir() { grant_row(&T_Money::bir); }
void T_Money::iki() { grant_row(&T_Money::iki); }
void T_Money::uc() { grant_row(&T_Money::uc); }
void T_Money::dort() { grant_row(&T_Money::dort); }
void T_Money::coin50k() { grant_row(&T_Money::coin50k); }
void T_Money::coin250k() { grant_row(&T_Money::coin250k); }
void T_Money::coin350k() { grant_row(&T_Money::coin350k); }
void T_Money::coin500k() { grant_row(&T_Money::coin500k); }
void T_Money::yuzelli() { grant_row(&T_Money::yuzelli); }
void T_Money::kirala1() { grant_row(&T_Money::kirala1); }
void T_Money::kirala2() { grant_row(&T_Money::kirala2); }
void T_Money::kirala3() { grant_row(&T_Money::kirala3); }
void T_Money::kirala4() { grant_row(&T_Money::kirala4); }
void T_Money::kirala5() { grant_row(&T_Money::kirala5); }
void T_Money::kiralacargo1() { grant_row(&T_Money::kiralacargo1); }
void T_Money::kiralacarg2() { grant_row(&T_Money::kiralacarg2); }
void T_Money::kiralacarg3() { grant_row(&T_Money::kiralacarg3); }
void T_Money::kiralacarg4() { grant_row(&T_Money::kiralacarg4); }
void T_Money::kiralacarg5() { grant_row(&T_Money::kiralacarg5); }
void T_Money::kiralatanker1() { grant_row(&T_Money::kiralatanker1); }
void T_Money::kiralatanker2() { grant_row(&T_Money::kiralatanker2); }
void T_Money::kiralatanker3() { grant_row(&T_Money::kiralatanker3); }
void T_Money::kiralatanker4() { grant_row(&T_Money::kiralatanker4); }
void T_Money::kiralatanker5() { grant_row(&T_Money::kiralatanker5); }
void T_Money::kiralakuruyuk1() { grant_row(&T_Money::kiralakuruyuk1); }
void T_Money::kiralakuruyuk2() { grant_row(&T_Money::kiralakuruyuk2); }
void T_Money::kiralakuruyuk3() { grant_row(&T_Money::kiralakuruyuk3); }
void T_Money::kiralakuruyuk4() { grant_row(&T_Money::kiralakuruyuk4); }
void T_Money::kiralakuruyuk5() { grant_row(&T_Money::kiralakuruyuk5); }

// Both bounds are included. The amount is drawn per call, so this grant calls grant directly and
// has no table row.
void T_Money::rastgele() { grant(std::uniform_int_distribution<int>(1000, 1999)(random_), false); }

// The amount is itself read from the store at the time of the call, which is why it has no table
// row either.
void T_Money::levelodulu() { grant(store().get_int("kxsirketlogo"), true); }

// --- store-only ---------------------------------------------------------------------------

void T_Money::unlocklevel() { store().set_int("TruckLevelNum", 20); }

// Flushes right after setting the flag, a step the other store writes here leave out.
void T_Money::REMOVEADS() {
    store().set_int("RemoveAds", 1);
    store().flush();
}

// --- charges ------------------------------------------------------------------------------

bool T_Money::charge(int price) {
    // Tests the stored balance, not the copy. A balance equal to the price is enough: 150 pays 150
    // and leaves 0, while 149 is refused and nothing is written.
    int balance = store().get_int(totalMoneyKey);
    if (balance < price) return false;
    store().set_int(totalMoneyKey, balance - price);
    return true;
}

// The result is ignored here and in hgspara, so with less than 150 nothing is taken and nothing is
// shown.
void T_Money::kazass() { charge(150); }
void T_Money::hgspara() { charge(150); }

// Payment comes first, and the panels and the slider change only once it has succeeded. A refusal
// leaves them as they were and shows bakiyeyokrepair for a while.
void T_Money::oilrepair(int price) {
    if (!charge(price)) {
        // The sequence can be started before the notice is shown because it waits three seconds
        // before hiding it.
        start_sequence("gecikoil", gecikoil());
        engine::set_active(bakiyeyokrepair, true);
        return;
    }
    engine::set_active(oilkapat, false);
    if (auto* slider = gaz.get()) slider->set_enabled(true);
    engine::set_active(motoryaguyari, false);
    UpdateDisplay();
    engine::set_active(repiarpanel, false);
    engine::set_active(motornormal, true);
}

// The four variants differ only in price. With 10000 stored, oilrepair1 leaves 4000, while
// oilrepair2 is refused.
void T_Money::oilrepair1() { oilrepair(6000); }
void T_Money::oilrepair2() { oilrepair(12000); }
void T_Money::oilrepair3() { oilrepair(13000); }
void T_Money::oilrepair4() { oilrepair(15000); }

// --- timed sequences ----------------------------------------------------------------------

engine::Sequence T_Money::gecikoil() {
    // Suspends this sequence only; frames keep running until it resumes and hides the notice.
    co_await engine::seconds(3);
    engine::set_active(bakiyeyokrepair, false);
}

engine::Sequence T_Money::gecik() {
    co_await engine::seconds(3);
    engine::set_active(bakiyeyok, false);
}

// --- registration -------------------------------------------------------------------------

void T_Money::describe(engine::Schema<T_Money>& s) {
    s.field("totalMoney", &T_Money::totalMoney)
        .field("totalMoneyKey", &T_Money::totalMoneyKey)
        .field("totalMoneyText", &T_Money::totalMoneyText)
        .field("totalMoneyText2", &T_Money::totalMoneyText2)
        .field("totalMoneyText3", &T_Money::totalMoneyText3)
        .field("showOfferWindow", &T_Money::showOfferWindow)
        .field("audioSource", &T_Money::audioSource)
        .field("buyClip", &T_Money::buyClip)
        .field("errorClip", &T_Money::errorClip)
        .field("bakiyeyok", &T_Money::bakiyeyok)
        .field("bakiyeyokrepair", &T_Money::bakiyeyokrepair)
        .field("repiarpanel", &T_Money::repiarpanel)
        .field("motoryaguyari", &T_Money::motoryaguyari)
        .field("gaz", &T_Money::gaz)
        .field("oilkapat", &T_Money::oilkapat)
        .field("motornormal", &T_Money::motornormal);
    s.handler("SetMoney", &T_Money::SetMoney)
        .handler("ChangeMoney", &T_Money::ChangeMoney)
        .handler("UpdateDisplay", &T_Money::UpdateDisplay)
        .handler("PlayAudio", &T_Money::PlayAudio);
    // A new row in kGrants gets its handler from this loop. Methods without a row, such as
    // rastgele, must be listed by hand below.
    for (const auto& row : kGrants) s.handler(row.name, row.op);
    s.handler("rastgele", &T_Money::rastgele)
        .handler("levelodulu", &T_Money::levelodulu)
        .handler("unlocklevel", &T_Money::unlocklevel)
        .handler("REMOVEADS", &T_Money::REMOVEADS)
        .handler("kazass", &T_Money::kazass)
        .handler("hgspara", &T_Money::hgspara)
        .handler("oilrepair1", &T_Money::oilrepair1)
        .handler("oilrepair2", &T_Money::oilrepair2)
        .handler("oilrepair3", &T_Money::oilrepair3)
        .handler("oilrepair4", &T_Money::oilrepair4);
}

CURBSIDE_COMPONENT(T_Money)
