// The garage's vehicle list: shows one vehicle at the display point, browses the list,
// buys locked vehicles with coins and saves the chosen one as "TruckID".
//
// Two browsing styles share the list; the scene binds one of them:
//   browse then choose (ileri, geri, BuyCar, SelectCar) moves `secilenarac` only and
//     saves the choice in SelectCar, for an owned vehicle;
//   select while browsing (NextCar, PrevCar, guncelle, OpenCustomizeMenu, GoToCustomize)
//     moves `ID` and saves "TruckID" at every step.
// The shipped garage browses while selecting: the paint and upgrade menus write the keys of
// "TruckID", so only that style keeps every menu on the vehicle on display. The browse index
// then follows the vehicle on display too (on start and at every select-while-browsing step),
// so the buy and choose buttons act on that same vehicle. A locked vehicle left on display
// when the garage closes does not stay the selection: "TruckID" goes back to the owned
// vehicle selected last, so no level starts with a vehicle the player does not own.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "engine/Widgets.hpp"

class T_Money;

class VehicleSelect : public engine::Component {
  public:
    static engine::Ref<VehicleSelect> instance;

    std::vector<engine::TemplateRef> vehicles;  // one per vehicle number, each tagged "Player"
    engine::ObjectRef point;                    // display point
    std::vector<int> Values;                    // prices, same order as vehicles
    engine::ObjectRef Lock;
    engine::ObjectRef unlokc;
    engine::ObjectRef Buy;
    engine::ObjectRef Shop;
    engine::Ref<engine::Text> vehiclePriceText;
    engine::ObjectRef Loading;
    engine::ObjectRef uyar;
    engine::ObjectRef mainMenu;
    engine::ObjectRef customizeMenu;
    engine::ObjectRef selectButtons;

    int ID = 0;
    int secilenarac = 0;
    int karac = 0;
    engine::Ref<T_Money> tMoney;

    void on_start() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    void on_frame() override;

    void ileri();
    void geri();
    void NextCar();
    void PrevCar();
    void guncelle();
    void SelectCar();
    void BuyCar();
    void buyFromShop();
    void hoems();
    void OpenCustomizeMenu();
    void GoToCustomize(engine::ObjectRef target);

    // "Truck" + n holds 3.
    bool owned(int n) const { return owns(store(), n); }
    static bool owns(const engine::Store& store, int n);
    static std::string ownership_key(int n) { return "Truck" + std::to_string(n); }
    static void describe(engine::Schema<VehicleSelect>& s);

  private:
    int count() const { return static_cast<int>(vehicles.size()); }
    void show_vehicle(int k);
    void show_price(int k);
    void set_lock_widgets(bool is_owned);
    void replace_shown_vehicle(int k);
    void show_browsed();
    // The browse index (and its copy) onto the vehicle on display.
    void browse_shown(int k);
    // Puts back the owned selection when the saved one is locked.
    void keep_owned_selection();
    int lastOwned_ = 0;  // the owned vehicle selected last
    bool started_ = false;
};
