/*
 * Sells the item that a garage selection component left pending in carID, itemID and itemType.
 * BuyItem turns the kind held at run time into a template argument, so that buy works on that
 * kind's own price and lock lists. A sale charges the wallet found on creation, then saves both
 * the ownership and the vehicle's choice in the store.
 */
#include "garage/T_Shop.hpp"

#include <cstdint>
#include <utility>

#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"

void T_Shop::on_create() { tMoney = runtime().find_component<T_Money>(true); }

void T_Shop::ShowWindow(bool show) { engine::set_active(shopWindow, show); }

void T_Shop::BuyItem() {
    // lists<K>() needs its kind at compile time, hence one case for each kind.
    switch (itemType) {
        case ItemType::sofor:
            buy<ItemType::sofor>();
            break;
        case ItemType::skin:
            buy<ItemType::skin>();
            break;
        case ItemType::Ring:
            buy<ItemType::Ring>();
            break;
        case ItemType::Guard:
            buy<ItemType::Guard>();
            break;
        case ItemType::Roof:
            buy<ItemType::Roof>();
            break;
        case ItemType::Exhaust:
            buy<ItemType::Exhaust>();
            break;
        case ItemType::Horn:
            buy<ItemType::Horn>();
            break;
    }
    // Closes the window whatever buy did, a refusal included.
    engine::set_active(shopWindow, false);
}

template <ItemType K>
void T_Shop::buy() {
    auto& kind = lists<K>();
    // With five prices, items 0 to 4 pass; the number is used as an index below.
    if (itemID < 0 || itemID >= static_cast<int>(kind.prices.size())) {
        log().error("T_Shop: no " + std::string(item_kind(K).prices) + " entry for item " +
                    std::to_string(itemID));
        return;
    }
    // The offer stays pending after a purchase; reopening the window must not sell it twice.
    if (store().get_int(ownership_key(carID, K, itemID)) == 3) {
        store().set_int(choice_key(carID, K), itemID);
        return;
    }
    auto* wallet = tMoney.get();
    if (!wallet) {
        log().error("T_Shop: no wallet in the scene");
        return;
    }
    int price = kind.prices[itemID];
    // Widened to 64 bits so that the subtraction cannot overflow. A balance equal to the price is
    // enough: 500 - 500 is not below 0.
    if (static_cast<std::int64_t>(wallet->totalMoney) - price < 0) {
        wallet->PlayAudio(1);
        engine::set_active(wallet->showOfferWindow, true);
        return;
    }
    wallet->ChangeMoney(-price);
    // 3 is the value that the test above and ItemSelection's owns take as owned.
    store().set_int(ownership_key(carID, K, itemID), 3);
    store().set_int(choice_key(carID, K), itemID);
    // The lock list may be shorter than the price list, so the index is tested against it
    // separately.
    if (itemID < static_cast<int>(kind.locks.size())) engine::set_active(kind.locks[itemID], false);
    wallet->PlayAudio(0);
    if (auto* box = boxSound.get()) box->play();
}

namespace {

// The lists are declared in ShopLists<K>, so the member pointers are cast to T_Shop's own type for
// the schema.
template <ItemType K>
void describe_lists(engine::Schema<T_Shop>& s) {
    const ItemKind& k = item_kind(K);
    s.field(std::string(k.prices), static_cast<std::vector<int> T_Shop::*>(&ShopLists<K>::prices))
        .field(std::string(k.locks),
               static_cast<std::vector<engine::ObjectRef> T_Shop::*>(&ShopLists<K>::locks))
        .field(std::string(k.priceTexts),
               static_cast<std::vector<engine::Ref<engine::Text>> T_Shop::*>(
                   &ShopLists<K>::priceTexts));
}

// The fold calls describe_lists once for each row of kItemKinds, in table order.
template <std::size_t... i>
void describe_all_lists(engine::Schema<T_Shop>& s, std::index_sequence<i...>) {
    (describe_lists<kItemKinds[i].type>(s), ...);
}

}  // namespace

void T_Shop::describe(engine::Schema<T_Shop>& s) {
    s.field("shopWindow", &T_Shop::shopWindow)
        .field("carID", &T_Shop::carID)
        .field("itemID", &T_Shop::itemID)
        .field("itemType", &T_Shop::itemType);
    describe_all_lists(s, std::make_index_sequence<kItemKinds.size()>{});
    s.field("boxSound", &T_Shop::boxSound)
        .field("tMoney", &T_Shop::tMoney)
        .handler("ShowWindow", &T_Shop::ShowWindow)
        .handler("BuyItem", &T_Shop::BuyItem);
}

CURBSIDE_COMPONENT(T_Shop)
