/*
 * Runs three upgrade tracks through one set of functions: a Track points at the members holding
 * its level, texts and prices, so the three purchase handlers differ only in the Track they pass.
 * LoadUpgrade copies the levels saved for the vehicle in "TruckID" into those members, and upgrade
 * then checks, charges, raises and saves one of them. Since upgrade counts from the loaded member
 * but saves under the "TruckID" of that moment, LoadUpgrade has to run between a change of vehicle
 * and a purchase.
 */
#include "garage/UpgradeSystem.hpp"

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "garage/VehicleSelect.hpp"

namespace {

const UpgradeSystem::Track kEngine{"Engine", &UpgradeSystem::tEngine, &UpgradeSystem::EngineTXT,
                                   &UpgradeSystem::enginePrice, &UpgradeSystem::enginePriceText};
const UpgradeSystem::Track kSpeed{"Speed", &UpgradeSystem::tSpeed, &UpgradeSystem::SpeedTXT,
                                  &UpgradeSystem::speedPrice, &UpgradeSystem::speedPriceText};
const UpgradeSystem::Track kBrake{"Brake", &UpgradeSystem::tBrake, &UpgradeSystem::BrakeTXT,
                                  &UpgradeSystem::brakePrice, &UpgradeSystem::brakePriceText};
// LoadUpgrade loops over this list; a track left out would keep its button but never load its
// saved level.
const UpgradeSystem::Track* const kTracks[] = {&kEngine, &kSpeed, &kBrake};

void toggle(const engine::ObjectRef& o) { engine::set_active(o, !engine::active_self(o)); }

}  // namespace

void UpgradeSystem::on_start() {
    tMoney = runtime().find_component<T_Money>();
    LoadUpgrade();
}

// For vehicle 2 the keys are "Engine2", "Speed2" and "Brake2". Levels are taken as saved, without
// a range check, so upgrade and show_price test them before indexing a price list.
void UpgradeSystem::LoadUpgrade() {
    std::string n = std::to_string(store().get_int("TruckID"));
    for (const Track* t : kTracks) {
        this->*(t->level) = store().get_int(t->word + n);
        show_level(*t);
    }
    if (auto* w = tMoney.get()) w->UpdateDisplay();
    for (const Track* t : kTracks) show_price(*t);
}

void UpgradeSystem::EngineUpgrade() { upgrade(kEngine); }
void UpgradeSystem::SpeedUpgrade() { upgrade(kSpeed); }
void UpgradeSystem::BrakeUpgrade() { upgrade(kBrake); }

void UpgradeSystem::upgrade(const Track& t) {
    int& level = this->*(t.level);
    if (level >= maxUpgradeLevel) return;
    const std::vector<int>& prices = this->*(t.prices);
    // The price list can be shorter than maxUpgradeLevel: with 8 prices and a maximum of 10, level
    // 8 passes the check above but has no entry, so buying stops there with nothing charged.
    if (level < 0 || level >= static_cast<int>(prices.size())) {
        log().error(std::string(t.word) + " level " + std::to_string(level + 1) +
                    " has no price; it cannot be bought");
        return;
    }
    int price = prices[level];
    int coins = store().get_int("Coins");
    if (coins <= price) {
        engine::set_active(Shop, true);
        return;
    }
    T_Money* wallet = tMoney.get();
    if (wallet) {
        wallet->ChangeMoney(-price);
    } else {
        log().error("No wallet in the garage; the price is taken from \"Coins\" directly");
        store().set_int("Coins", T_Money::add_wrapping(coins, -price));
    }
    // `level` refers to the member itself, so the save and both show calls below already work with
    // the new value.
    ++level;
    store().set_int(t.word + std::to_string(store().get_int("TruckID")), level);
    if (wallet) wallet->UpdateDisplay();
    show_level(t);
    show_price(t);
    if (auto* sound = boxSound.get()) sound->play();
}

void UpgradeSystem::OpenUpgrade() {
    auto* garage = runtime().find_component<VehicleSelect>();
    if (!garage || !garage->owned(garage->ID)) return;
    // Each object is flipped from its own state, so the menu and the controls replace one another
    // only if they start out opposite.
    toggle(upgradeMenu);
    toggle(controlls);
    LoadUpgrade();
}

void UpgradeSystem::ToggleUpgradeMenu(engine::ObjectRef target) {
    if (VehicleSelect::owns(store(), store().get_int("TruckID"))) toggle(target);
}

// The maximum shows in the count and ends the price list alike, so a scene that changes
// it sees one consistent menu.
void UpgradeSystem::show_level(const Track& t) {
    if (auto* text = (this->*(t.levelText)).get())
        text->text = std::to_string(this->*(t.level)) + " /" + std::to_string(maxUpgradeLevel);
}

// Follows the same limits as upgrade: at the maximum it reads "Completed", at level 3 it shows
// prices[3], the cost of level 4, and a level without a price leaves the text empty.
void UpgradeSystem::show_price(const Track& t) {
    auto* text = (this->*(t.priceText)).get();
    if (!text) return;
    int level = this->*(t.level);
    const std::vector<int>& prices = this->*(t.prices);
    if (level >= maxUpgradeLevel)
        text->text = "Completed";
    else if (level >= 0 && level < static_cast<int>(prices.size()))
        text->text = std::to_string(prices[level]) + " $";
    else
        text->text.clear();
}

void UpgradeSystem::describe(engine::Schema<UpgradeSystem>& s) {
    s.field("tEngine", &UpgradeSystem::tEngine)
        .field("tSpeed", &UpgradeSystem::tSpeed)
        .field("tBrake", &UpgradeSystem::tBrake)
        .field("maxUpgradeLevel", &UpgradeSystem::maxUpgradeLevel)
        .field("EngineTXT", &UpgradeSystem::EngineTXT)
        .field("SpeedTXT", &UpgradeSystem::SpeedTXT)
        .field("BrakeTXT", &UpgradeSystem::BrakeTXT)
        .field("enginePrice", &UpgradeSystem::enginePrice)
        .field("speedPrice", &UpgradeSystem::speedPrice)
        .field("brakePrice", &UpgradeSystem::brakePrice)
        .field("enginePriceText", &UpgradeSystem::enginePriceText)
        .field("speedPriceText", &UpgradeSystem::speedPriceText)
        .field("brakePriceText", &UpgradeSystem::brakePriceText)
        .field("boxSound", &UpgradeSystem::boxSound)
        .field("Shop", &UpgradeSystem::Shop)
        .field("tMoney", &UpgradeSystem::tMoney)
        .field("upgradeMenu", &UpgradeSystem::upgradeMenu)
        .field("controlls", &UpgradeSystem::controlls)
        .handler("LoadUpgrade", &UpgradeSystem::LoadUpgrade)
        .handler("EngineUpgrade", &UpgradeSystem::EngineUpgrade)
        .handler("SpeedUpgrade", &UpgradeSystem::SpeedUpgrade)
        .handler("BrakeUpgrade", &UpgradeSystem::BrakeUpgrade)
        .handler("OpenUpgrade", &UpgradeSystem::OpenUpgrade)
        .handler("ToggleUpgradeMenu", &UpgradeSystem::ToggleUpgradeMenu);
}
CURBSIDE_COMPONENT(UpgradeSystem)
