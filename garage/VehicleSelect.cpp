/*
 * Keeps three indices in step: `ID` is the selection mirrored in "TruckID", `secilenarac` is the
 * browse position, and `karac` is its copy, on which BuyCar and SelectCar act. Each step to
 * another vehicle destroys the object tagged "Player", creates the new one and refreshes the lock
 * widgets and price. NextCar and PrevCar save locked vehicles too, so `lastOwned_` remembers where
 * keep_owned_selection can return to when the component is disabled or destroyed. The `started_`
 * flag holds back on_enable and that return until on_start has set everything up.
 */
#include "garage/VehicleSelect.hpp"

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"

engine::Ref<VehicleSelect> VehicleSelect::instance;

// Ownership is the exact value 3; any other stored number counts as locked.
bool VehicleSelect::owns(const engine::Store& store, int n) {
    return store.get_int(ownership_key(n)) == 3;
}

void VehicleSelect::on_start() {
    instance = this;
    tMoney = runtime().find_component<T_Money>();

    // Vehicle 0 is granted once, and the "FirstRun" mark keeps later starts from writing it again.
    // This must precede the ownership checks below, which would otherwise show vehicle 0 as locked
    // on a first run.
    if (store().get_int("FirstRun") != 3) {
        store().set_int("Truck0", 3);
        store().set_int("FirstRun", 3);
    }

    ID = store().get_int("TruckID");
    // A selection the list does not hold (an older save, a shorter list) would show nothing
    // and index past the prices; the garage opens on vehicle 0, which is always owned.
    if (ID < 0 || ID >= count()) {
        log().error("TruckID " + std::to_string(ID) + " is not in the garage's list of " +
                    std::to_string(count()) + " vehicles; showing vehicle 0");
        ID = 0;
    }
    // The browse index starts on the vehicle on display, not on the saved "sarac" (which
    // nothing writes): otherwise buy and choose would act on vehicle 0 whatever is shown.
    browse_shown(ID);
    show_vehicle(ID);

    if (auto* w = tMoney.get()) w->UpdateDisplay();
    show_price(ID);
    engine::set_active(Lock, !owned(ID));
    engine::set_active(Buy, !owned(ID));
    if (owned(ID)) lastOwned_ = ID;
    started_ = true;
}

// Opened again (the menu scene's garage panel): show the selection, which the close may
// have put back on an owned vehicle.
void VehicleSelect::on_enable() {
    if (!started_) return;
    int selected = store().get_int("TruckID");
    // With the selection already on display there is nothing to rebuild, and a number outside the
    // list leaves the display as it was.
    if (selected == ID || selected < 0 || selected >= count()) return;
    ID = selected;
    replace_shown_vehicle(ID);
    set_lock_widgets(owned(ID));
    show_price(ID);
    browse_shown(ID);
    if (owned(ID)) lastOwned_ = ID;
}

void VehicleSelect::on_disable() { keep_owned_selection(); }
void VehicleSelect::on_destroy() { keep_owned_selection(); }

// Example: vehicle 1 is owned and NextCar moves to locked vehicle 2, so "TruckID" and ID are 2.
// Closing writes 1 back but leaves ID at 2; that difference makes on_enable show vehicle 1 again,
// and makes a second call from on_destroy return early.
void VehicleSelect::keep_owned_selection() {
    if (!started_) return;
    // Only the garage's own choice of a locked vehicle is taken back.
    int selected = store().get_int("TruckID");
    // Nothing is written if "TruckID" no longer matches ID, if the selection is owned, or if the
    // vehicle to return to is itself not owned.
    if (selected != ID || owned(selected) || !owned(lastOwned_)) return;
    log().info("Vehicle " + std::to_string(selected) +
               " is not owned; the selection goes back to vehicle " + std::to_string(lastOwned_));
    store().set_int("TruckID", lastOwned_);
}

// After ileri or geri, BuyCar and SelectCar see the new vehicle only once this copy has run;
// browse_shown sets both indices at once instead.
void VehicleSelect::on_frame() { karac = secilenarac; }

void VehicleSelect::ileri() {
    log().info("secilen araba" + std::to_string(secilenarac));
    // Stops at the last vehicle without wrapping; with five vehicles index 4 stays 4. An empty
    // list gives a limit of -1, so the index stays at 0.
    if (secilenarac < count() - 1) ++secilenarac;
    show_browsed();
}

void VehicleSelect::geri() {
    log().info("secilen araba" + std::to_string(secilenarac));
    if (secilenarac > 0) --secilenarac;
    show_browsed();
}

// Leaves ID and "TruckID" alone, so browsing this way changes what is displayed but not the
// selection.
void VehicleSelect::show_browsed() {
    replace_shown_vehicle(secilenarac);
    bool is_owned = owned(secilenarac);
    engine::set_active(Lock, !is_owned);
    engine::set_active(Buy, !is_owned);
    engine::set_active(unlokc, is_owned);
    show_price(secilenarac);
}

void VehicleSelect::NextCar() {
    if (ID < count() - 1) ++ID;
    // Saved even when the vehicle is locked, because other menus build their keys from "TruckID";
    // keep_owned_selection undoes it on closing.
    store().set_int("TruckID", ID);
    log().info("seçilen araç" + std::to_string(store().get_int("TruckID")));
    ID = store().get_int("TruckID");
    replace_shown_vehicle(ID);
    set_lock_widgets(owned(ID));
    show_price(ID);
    browse_shown(ID);
    if (owned(ID)) lastOwned_ = ID;
}

void VehicleSelect::PrevCar() {
    if (ID > 0) --ID;
    log().info("seçilen araç" + std::to_string(store().get_int("TruckID")));
    store().set_int("TruckID", ID);
    ID = store().get_int("TruckID");
    replace_shown_vehicle(ID);
    set_lock_widgets(owned(ID));
    show_price(ID);
    browse_shown(ID);
    if (owned(ID)) lastOwned_ = ID;
}

void VehicleSelect::browse_shown(int k) {
    secilenarac = k;
    karac = k;
}

void VehicleSelect::guncelle() {
    bool is_owned = owned(ID);
    engine::set_active(Lock, !is_owned);
    engine::set_active(Buy, !is_owned);
    engine::set_active(unlokc, is_owned);
}

// Saves the choice only for an owned vehicle; for a locked one the `uyar` object is shown and
// "TruckID" keeps its value.
void VehicleSelect::SelectCar() {
    if (owned(karac)) {
        store().set_int("TruckID", karac);
        engine::set_active(Loading, true);
        return;
    }
    engine::set_active(uyar, true);
    log().info("SECİLMEDİİİİİİ");
}

// The checks run before anything is written, so a missing price, an owned vehicle or too few coins
// leaves the store untouched. A balance equal to the price is enough: 500 coins buy a vehicle
// costing 500 and leave 0.
void VehicleSelect::BuyCar() {
    if (karac < 0 || karac >= static_cast<int>(Values.size())) {
        log().error("Vehicle " + std::to_string(karac) +
                    " has no price in the garage; it cannot be bought");
        return;
    }
    // Buying again would take the price a second time for nothing: with the two browsing
    // indices apart, the buy button can be showing for another vehicle than karac.
    if (owned(karac)) {
        log().info("Vehicle " + std::to_string(karac) + " is owned already; nothing to buy");
        return;
    }
    int price = Values[karac];
    T_Money* wallet = tMoney.get();
    int balance = wallet ? wallet->totalMoney : store().get_int("Coins");
    if (balance < price) {
        engine::set_active(Shop, true);
        return;
    }
    store().set_int(ownership_key(karac), 3);
    if (wallet) {
        wallet->ChangeMoney(-price);
    } else {
        log().error("No wallet in the garage; the price is taken from \"Coins\" directly");
        store().set_int("Coins", T_Money::add_wrapping(balance, -price));
    }
    engine::set_active(Lock, false);
    engine::set_active(Buy, false);
    if (wallet) wallet->UpdateDisplay();
    // A vehicle bought while on display becomes the one to return to; without this, lastOwned_
    // would still name the earlier vehicle.
    if (karac == ID) lastOwned_ = ID;
}

void VehicleSelect::buyFromShop() {
    // Shown before the load is requested, so it can be seen while the scene loads in the
    // background.
    engine::set_active(Loading, true);
    runtime().load_scene_async("Shop");
}

void VehicleSelect::hoems() { runtime().load_scene("giris"); }

void VehicleSelect::OpenCustomizeMenu() {
    if (!owned(ID)) return;
    engine::set_active(mainMenu, false);
    engine::set_active(customizeMenu, true);
    engine::set_active(selectButtons, false);
}

void VehicleSelect::GoToCustomize(engine::ObjectRef target) {
    if (owned(ID)) engine::set_active(target, false);
}

// Only creates; removing the previous vehicle is left to replace_shown_vehicle. Without a display
// point the default position and rotation are used.
void VehicleSelect::show_vehicle(int k) {
    if (k < 0 || k >= count()) return;
    engine::Vec3 at;
    engine::Quat turn;
    if (auto* p = point.get()) {
        at = p->position();
        turn = p->rotation();
    }
    runtime().instantiate(vehicles[k], at, turn);
}

void VehicleSelect::show_price(int k) {
    auto* t = vehiclePriceText.get();
    if (!t) return;
    // Values may be shorter than vehicles; the text is cleared so that the previous vehicle's
    // price does not stay on screen.
    if (k < 0 || k >= static_cast<int>(Values.size())) {
        t->text.clear();
        return;
    }
    t->text = std::to_string(Values[k]) + " $";
}

void VehicleSelect::set_lock_widgets(bool is_owned) {
    engine::set_active(Lock, !is_owned);
    engine::set_active(Buy, !is_owned);
}

void VehicleSelect::replace_shown_vehicle(int k) {
    // The old vehicle is looked up by tag, so this comes before the new one is created; afterwards
    // the tag would fit both.
    runtime().destroy(runtime().find_with_tag("Player"));
    show_vehicle(k);
}

void VehicleSelect::describe(engine::Schema<VehicleSelect>& s) {
    s.field("vehicles", &VehicleSelect::vehicles)
        .field("point", &VehicleSelect::point)
        .field("Values", &VehicleSelect::Values)
        .field("Lock", &VehicleSelect::Lock)
        .field("unlokc", &VehicleSelect::unlokc)
        .field("Buy", &VehicleSelect::Buy)
        .field("Shop", &VehicleSelect::Shop)
        .field("vehiclePriceText", &VehicleSelect::vehiclePriceText)
        .field("Loading", &VehicleSelect::Loading)
        .field("uyar", &VehicleSelect::uyar)
        .field("mainMenu", &VehicleSelect::mainMenu)
        .field("customizeMenu", &VehicleSelect::customizeMenu)
        .field("selectButtons", &VehicleSelect::selectButtons)
        .field("ID", &VehicleSelect::ID)
        .field("secilenarac", &VehicleSelect::secilenarac)
        .field("karac", &VehicleSelect::karac)
        .field("tMoney", &VehicleSelect::tMoney)
        .handler("ileri", &VehicleSelect::ileri)
        .handler("geri", &VehicleSelect::geri)
        .handler("NextCar", &VehicleSelect::NextCar)
        .handler("PrevCar", &VehicleSelect::PrevCar)
        .handler("guncelle", &VehicleSelect::guncelle)
        .handler("SelectCar", &VehicleSelect::SelectCar)
        .handler("BuyCar", &VehicleSelect::BuyCar)
        .handler("buyFromShop", &VehicleSelect::buyFromShop)
        .handler("hoems", &VehicleSelect::hoems)
        .handler("OpenCustomizeMenu", &VehicleSelect::OpenCustomizeMenu)
        .handler("GoToCustomize", &VehicleSelect::GoToCustomize);
}
CURBSIDE_COMPONENT(VehicleSelect)
