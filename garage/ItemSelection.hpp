// The garage-side shape shared by the seven item kinds: a tap on item id puts it on the
// vehicle shown in the garage. An owned item is saved as that vehicle's choice at once; an
// unowned one stays on as a preview and is offered in the shop window, and the saved choice
// is left as it was. Ownership is per vehicle number: the keys begin with it.
#pragma once
#include <string>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Runtime.hpp"
#include "engine/Schema.hpp"
#include "engine/Store.hpp"
#include "garage/ItemType.hpp"
#include "garage/T_Shop.hpp"

template <class Vehicle>
class ItemSelection : public engine::Component {
  public:
    static constexpr ItemType kind = Vehicle::kind;

    engine::Ref<Vehicle> items;  // the shown vehicle's component of this kind, found at each tap
    engine::Ref<T_Shop> tShop;   // found on start

    void on_start() override {
        tShop = runtime().template find_component<T_Shop>(true);
        auto* shop = tShop.get();
        if (!shop) return;
        auto& lists = shop->template lists<kind>();
        for (std::size_t i = 0; i < lists.priceTexts.size() && i < lists.prices.size(); ++i)
            if (auto* text = lists.priceTexts[i].get())
                text->text = std::to_string(lists.prices[i]);
    }

    void Select(int id) {
        auto* vehicle = shown_vehicle();
        if (!vehicle) return;
        vehicle->PutOn(id);
        auto* shop = tShop.get();
        if (owns(*vehicle, id)) {
            store().set_int(choice_key(vehicle->carID, kind), id);
            if (shop) engine::set_active(shop->shopWindow, false);
            return;
        }
        if (!shop) return;
        shop->carID = vehicle->carID;
        shop->itemID = id;
        shop->itemType = kind;
        engine::set_active(shop->shopWindow, true);
    }

    void UpdateLocks() {
        auto* vehicle = shown_vehicle();
        auto* shop = tShop.get();
        if (!vehicle || !shop) return;
        auto& lists = shop->template lists<kind>();
        for (std::size_t i = 0; i < lists.prices.size() && i < lists.locks.size(); ++i) {
            engine::set_active(lists.locks[i], true);
            if (owns(*vehicle, static_cast<int>(i))) engine::set_active(lists.locks[i], false);
        }
    }

    template <class Self>
    static void describe(engine::Schema<Self>& s) {
        s.field(std::string(item_kind(kind).vehicleField),
                static_cast<engine::Ref<Vehicle> Self::*>(&ItemSelection::items))
            .field("tShop", static_cast<engine::Ref<T_Shop> Self::*>(&ItemSelection::tShop))
            .handler(std::string(item_kind(kind).select),
                     static_cast<void (Self::*)(int)>(&ItemSelection::Select))
            .handler("UpdateLocks", static_cast<void (Self::*)()>(&ItemSelection::UpdateLocks));
    }

  private:
    // The vehicle shown in the garage is the active one carrying this kind.
    Vehicle* shown_vehicle() {
        items = runtime().template find_component<Vehicle>();
        if (!items)
            log().error(std::string(type().name) +
                        ": no vehicle in the scene carries this kind of item");
        return items.get();
    }

    bool owns(const Vehicle& vehicle, int id) const {
        return store().get_int(ownership_key(vehicle.carID, kind, id)) == 3;
    }
};
