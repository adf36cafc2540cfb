// The customisation items' saved keys, which the save format fixes, and the sounds of the
// item shop, which scenarios cannot hear.
#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "garage/ItemType.hpp"
#include "garage/T_Shop.hpp"
#include "garage/T_SkinSelection.hpp"

using engine::json;

namespace {

// Saved games hold these strings, so a changed word or order would lose what a player owns.
// Ownership has one key per item, the choice one key per vehicle and kind.
TEST(ItemKeys, AreVehicleNumberWordAndItemNumberRunTogether) {
    struct Case {
        int car;
        ItemType type;
        int item;
        const char* owned;
        const char* choice;
    };
    // The word in the key is not always the enumerator's spelling: skin gives "Skin" and sofor
    // gives "Sofor". Numbers are written without padding, so vehicle 10 with item 12 gives
    // "10Ring12".
    for (const auto& c : {Case{2, ItemType::Ring, 5, "2Ring5", "2RingID"},
                          Case{0, ItemType::Horn, 0, "0Horn0", "0HornID"},
                          Case{9, ItemType::Guard, 3, "9Guard3", "9GuardID"},
                          Case{4, ItemType::Roof, 1, "4Roof1", "4RoofID"},
                          Case{7, ItemType::Exhaust, 2, "7Exhaust2", "7ExhaustID"},
                          Case{2, ItemType::skin, 1, "2Skin1", "2SkinID"},
                          Case{3, ItemType::sofor, 4, "3Sofor4", "3SoforID"},
                          Case{10, ItemType::Ring, 12, "10Ring12", "10RingID"}}) {
        EXPECT_EQ(ownership_key(c.car, c.type, c.item), c.owned);
        EXPECT_EQ(choice_key(c.car, c.type), c.choice);
    }
}

TEST(ItemKeys, KindsKeepTheirOrderAndValues) {
    // Each entry must sit at the index equal to its type's value, so reordering either the table
    // or the enum without the other fails here.
    for (std::size_t i = 0; i < kItemKinds.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(kItemKinds[i].type), i);
    EXPECT_EQ(static_cast<int>(ItemType::skin), 5);
    EXPECT_EQ(static_cast<int>(ItemType::sofor), 6);
    EXPECT_EQ(item_type_named("sofor"), ItemType::sofor);
    // The lookup is case-sensitive and takes "sofor" as written in the enum; "Skin", the word used
    // in saved keys, is not a name it knows.
    EXPECT_EQ(item_type_named("Skin"), std::nullopt);
}

// Builds one scene object. Children nest by passing further object() results in an array, as "Car"
// does with "Skin0".
json object(const std::string& name, json components, json children = json::array()) {
    return {
        {"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}

// The wallet and the shop have separate AudioSources, so each test can tell the wallet's buy and
// error sounds from the shop's box sound.
class ShopSounds : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        rt.assets().add_clip("buy");
        rt.assets().add_clip("error");
        rt.assets().add_clip("box");
        // The price list has a single entry, 500 for skin 0, and the vehicle's carID is 2.
        // Purchases therefore show up under "2Skin0", and any higher skin number lies beyond the
        // list.
        json scene = {
            {"objects",
             json::array(
                 {object("Wallet", json::array({{{"type", "AudioSource"}},
                                                {{"type", "T_Money"},
                                                 {"totalMoneyKey", "Coins"},
                                                 {"buyClip", "buy"},
                                                 {"errorClip", "error"},
                                                 {"showOfferWindow", "Offer"}}})),
                  object("Offer", json::array()), object("Window", json::array()),
                  object("Shop", json::array({{{"type", "AudioSource"}, {"clip", "box"}},
                                              {{"type", "T_Shop"},
                                               {"shopWindow", "Window"},
                                               {"boxSound", "Shop"},
                                               {"skinPrice", {500}}}})),
                  object(
                      "Car",
                      json::array({{{"type", "T_Skin"}, {"carID", 2}, {"Skins", {"Car/Skin0"}}}}),
                      json::array({object("Skin0", json::array())})),
                  object("Menu", json::array({{{"type", "T_SkinSelection"}}}))})}};
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(scene, "garage", errors)) << errors;
        // The offer starts hidden, so finding it active after a refusal shows that the refusal
        // opened it.
        rt.find("Offer")->set_active(false);
        rt.run_frame(0.02f);
        selection = rt.find("Menu")->get<T_SkinSelection>();
        shop = rt.find("Shop")->get<T_Shop>();
    }
    // Looks the source up on each call and gives its whole play history, so the tests compare
    // complete lists and notice an extra sound.
    const std::vector<std::string>& wallet_sounds() {
        return rt.find("Wallet")->get<engine::AudioSource>()->played();
    }
    const std::vector<std::string>& box_sounds() {
        return rt.find("Shop")->get<engine::AudioSource>()->played();
    }

    engine::Runtime rt;
    T_SkinSelection* selection = nullptr;
    T_Shop* shop = nullptr;
};

TEST_F(ShopSounds, APurchasePlaysTheBuySoundThenTheBox) {
    // Exactly the price of skin 0, the smallest balance that still buys it.
    rt.store().set_int("Coins", 500);
    rt.run_frame(0.02f);
    selection->SelectSkin(0);
    shop->BuyItem();
    EXPECT_EQ(wallet_sounds(), std::vector<std::string>{"buy"});
    EXPECT_EQ(box_sounds(), std::vector<std::string>{"box"});
    // 3 is the value stored for an owned item, the same one the start-up defaults give to the
    // items owned from the beginning.
    EXPECT_EQ(rt.store().get_int("2Skin0"), 3);
}

TEST_F(ShopSounds, ARefusalPlaysTheErrorSoundAndOpensTheOffer) {
    // One coin short of the 500 asked, so together with the purchase test this fixes the limit on
    // both sides.
    rt.store().set_int("Coins", 499);
    rt.run_frame(0.02f);
    selection->SelectSkin(0);
    shop->BuyItem();
    EXPECT_EQ(wallet_sounds(), std::vector<std::string>{"error"});
    EXPECT_TRUE(box_sounds().empty());
    EXPECT_TRUE(rt.find("Offer")->active_self());
    EXPECT_FALSE(rt.find("Window")->active_self());
    // Tests that the key is absent, which is stricter than reading it as 0: a refused purchase
    // must write nothing for the item.
    EXPECT_FALSE(rt.store().has("2Skin0"));
}

// Skin 4 has no entry in the one-price list. Selecting it still opens the window, and BuyItem
// closes it again without a sale, a charge or a wallet sound.
TEST_F(ShopSounds, AnOfferBeyondThePriceListSellsNothing) {
    // The large balance rules out lack of money as the reason that nothing is sold.
    rt.store().set_int("Coins", 100000);
    rt.run_frame(0.02f);
    selection->SelectSkin(4);
    EXPECT_TRUE(rt.find("Window")->active_self());
    shop->BuyItem();
    EXPECT_FALSE(rt.find("Window")->active_self());
    EXPECT_FALSE(rt.store().has("2Skin4"));
    EXPECT_EQ(rt.store().get_int("Coins"), 100000);
    EXPECT_TRUE(wallet_sounds().empty());
}

}  // namespace
