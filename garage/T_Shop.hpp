// The customisation shop window: holds the pending offer (vehicle, item, kind) from the
// last tap on an item the shown vehicle does not own, and sells it. Per kind it keeps the
// price list, the lock overlays and the price texts, all indexed by item number.
#pragma once
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Refs.hpp"
#include "engine/Schema.hpp"
#include "engine/Widgets.hpp"
#include "garage/ItemType.hpp"

class T_Money;

template <ItemType K>
struct ShopLists {
    std::vector<int> prices;  // coins
    std::vector<engine::ObjectRef> locks;
    std::vector<engine::Ref<engine::Text>> priceTexts;
};

class T_Shop : public engine::Component,
               public ShopLists<ItemType::Ring>,
               public ShopLists<ItemType::Horn>,
               public ShopLists<ItemType::Guard>,
               public ShopLists<ItemType::Roof>,
               public ShopLists<ItemType::Exhaust>,
               public ShopLists<ItemType::skin>,
               public ShopLists<ItemType::sofor> {
  public:
    engine::ObjectRef shopWindow;
    int carID = 0;
    int itemID = 0;
    ItemType itemType = ItemType::Ring;
    engine::Ref<engine::AudioSource> boxSound;
    engine::Ref<T_Money> tMoney;

    template <ItemType K>
    ShopLists<K>& lists() {
        return *this;
    }

    void on_create() override;
    void ShowWindow(bool show);
    void BuyItem();

    static void describe(engine::Schema<T_Shop>& s);

  private:
    template <ItemType K>
    void buy();
};
