// T_Money: the coin wallet. The balance lives in the store under totalMoneyKey ("Coins");
// the wallet keeps a cached copy that it re-reads every frame, so components that write
// "Coins" directly are shown within one frame. It shows the balance in up to three texts,
// offers one operation per coin grant or charge (buttons, rewarded ads, rental income) and
// runs the engine-oil repair panel of a level, paid from the balance.
//
// Other components reach the latest started wallet through T_Money::instance:
//
//   if (auto* wallet = T_Money::instance.get()) wallet->UpdateDisplay();
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "engine/Assets.hpp"
#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"

class T_Money : public engine::Component {
  public:
    // --- fields, in the wallet's order ---
    int totalMoney = 0;         // cached balance, refreshed from the store every frame
    std::string totalMoneyKey;  // "Coins" in every scene
    engine::Ref<engine::Text> totalMoneyText;      // grouped digits and a trailing space
    engine::Ref<engine::Text> totalMoneyText2;     // plain digits
    engine::Ref<engine::Text> totalMoneyText3;     // plain digits
    engine::ObjectRef showOfferWindow;             // activated by the shop when coins are short
    engine::Ref<engine::AudioSource> audioSource;  // the wallet object's own, taken at start
    engine::Clip buyClip;
    engine::Clip errorClip;
    // The wallet most recently started; weak, so it reads null once its scene is gone.
    static engine::Ref<T_Money> instance;
    engine::ObjectRef bakiyeyok;        // balance too low
    engine::ObjectRef bakiyeyokrepair;  // balance too low for a repair
    engine::ObjectRef repiarpanel;      // the repair offer
    engine::ObjectRef motoryaguyari;    // engine-oil warning
    engine::Ref<engine::Slider> gaz;    // throttle, enabled again by a repair
    engine::ObjectRef oilkapat;         // engine-stopped overlay
    engine::ObjectRef motornormal;      // engine normal again

    // --- balance and display ---
    int GetMoney() const { return totalMoney; }
    // Both add value (negative charges) to the cached balance, refresh and store it, with
    // no test: callers check the balance first.
    void SetMoney(int value);
    void ChangeMoney(int value);
    // Main display from the cached balance: plain below 51, grouped by thousands from 51.
    void UpdateDisplay();
    // errorClip once when id is not 0, else buyClip once.
    void PlayAudio(int id);
    // balance + amount for everything that adds to "Coins": the balance is a 32-bit integer
    // that nothing clamps, so it wraps around as two's complement instead of overflowing into
    // undefined behaviour.
    static int add_wrapping(int balance, int amount);

    // --- grants (the amounts are in the grant table of T_Money.cpp) ---
    void baslangic();
    void gunlukodul();
    void gunluk();
    void coinreward();
    void bes();
    void bir();
    void iki();
    void uc();
    void dort();
    void coin50k();
    void coin250k();
    void coin350k();
    void coin500k();
    void yuzelli();
    void kirala1();
    void kirala2();
    void kirala3();
    void kirala4();
    void kirala5();
    void kiralacargo1();
    void kiralacarg2();
    void kiralacarg3();
    void kiralacarg4();
    void kiralacarg5();
    void kiralatanker1();
    void kiralatanker2();
    void kiralatanker3();
    void kiralatanker4();
    void kiralatanker5();
    void kiralakuruyuk1();
    void kiralakuruyuk2();
    void kiralakuruyuk3();
    void kiralakuruyuk4();
    void kiralakuruyuk5();
    // 1000..1999, drawn uniformly; no refresh.
    void rastgele();
    // The amount stored under "kxsirketlogo".
    void levelodulu();

    // --- store-only ---
    void unlocklevel();
    void REMOVEADS();

    // --- charges ---
    void kazass();
    void hgspara();
    void oilrepair1();
    void oilrepair2();
    void oilrepair3();
    void oilrepair4();

    // --- timed sequences ---
    engine::Sequence gecikoil();  // hides bakiyeyokrepair after 3 s of game time
    engine::Sequence gecik();     // hides bakiyeyok after 3 s; nothing starts it yet

    void on_start() override;
    void on_frame() override;

    // Reseeds the draw of rastgele (tests use this for reproducible draws).
    void seed_random(std::uint32_t seed) { random_.seed(seed); }

    static void describe(engine::Schema<T_Money>& s);

  private:
    // Adds amount to the stored balance and, when asked, refreshes the display.
    void grant(int amount, bool refresh);
    // Looks up the operation's row of the grant table and applies it.
    void grant_row(void (T_Money::*op)());
    // Takes price from the stored balance when it covers it; returns whether it did.
    bool charge(int price);
    void oilrepair(int price);

    std::mt19937 random_{20240513u};
};
