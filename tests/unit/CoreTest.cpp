// The start-up defaults as one exact set of keys, the wallet's grant table by handler name,
// the random grant's range, its sounds and its shared instance.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <utility>

#include "core/MainUtility.hpp"
#include "core/T_Money.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"

using engine::json;

namespace {

// Gives each test its own Runtime, and with it a fresh store, so keys written by one test can't
// reach another.
class Core : public ::testing::Test {
  protected:
    void SetUp() override { rt.log().set_stream(nullptr); }
    // ASSERT_TRUE needs a void function and leaves only this one on failure, so the loader's error
    // text is attached to the message here.
    void load(const json& scene) {
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(scene, "test", errors)) << errors;
    }
    // Builds one object with an AudioSource beside the T_Money, whose balance lives under the key
    // "Coins". Both clips are registered before the scene that names them is loaded. The result
    // goes into the wallet member because a function using ASSERT_* can't return a value.
    void load_wallet() {
        rt.assets().add_clip("buy");
        rt.assets().add_clip("error");
        load({{"objects",
               json::array({{{"name", "Wallet"},
                             {"components", json::array({{{"type", "AudioSource"}},
                                                         {{"type", "T_Money"},
                                                          {"totalMoneyKey", "Coins"},
                                                          {"buyClip", "buy"},
                                                          {"errorClip", "error"}}})}}})}});
        // One frame passes before the lookup, so the tests work with a wallet that has been
        // through its start-up.
        rt.run_frame(0.02f);
        wallet = rt.find("Wallet")->get<T_Money>();
        ASSERT_NE(wallet, nullptr);
    }
    // Goes through the type's handler table by name, the way a scene refers to an operation,
    // instead of calling the C++ member. A name missing from the table fails the test and is
    // printed.
    void call(const std::string& handler) {
        const auto* h = wallet->type().handler(handler);
        ASSERT_NE(h, nullptr) << handler;
        h->call(*wallet, {});
    }
    engine::Runtime rt;
    // Points into the loaded scene, which the runtime owns, so it must not be used once another
    // scene has been loaded.
    T_Money* wallet = nullptr;
};

// Compares the whole store with the expected map, so an extra key fails the test as surely as a
// missing or changed one. The scene's startingScore of 2500 must come out as "Coins".
TEST_F(Core, FirstRunWritesExactlyTheDefaultsWithTheScenesStartingScore) {
    load({{"objects", json::array({{{"name", "Start"},
                                    {"components", json::array({{{"type", "MainUtility"},
                                                                 {"startingScore", 2500}}})}}})}});
    std::map<std::string, engine::StoreValue, std::less<>> expected{
        {"ses", 1.0f},
        {"ResQuality", 3},
        {"accelSensibility", 10.0f},
        {"FirstRun", 3},
        {"CarLevelNum", 1},
        {"BusLevelNum", 1},
        {"TruckLevelNum", 1},
        {"TruckLevelNumucak", 1},
        {"TruckLevelNumsniper", 1},
        {"TruckColor0", 0},
        {"TruckColor1", 1},
        {"AmbientSound", 3},
        {"Sea", 3},
        {"Car0", 3},
        {"Bus0", 3},
        {"Truck0", 3},
        {"Coins", 2500},
        {"LevelXP", 1},
    };
    // Adds item 0 of five kinds for vehicles 0 to 9, from "0Ring0" to "9Roof0": 50 keys, which
    // with the 18 above make 68.
    for (int v = 0; v <= 9; ++v)
        for (const char* kind : {"Ring", "Exhaust", "Guard", "Horn", "Roof"})
            expected[std::to_string(v) + kind + "0"] = 3;
    EXPECT_EQ(rt.store().entries(), expected);
    EXPECT_EQ(rt.store().flush_count(), 0);  // no explicit flush at first run
}

// FirstRun already holds 3, the value a first run writes, so the stored ResQuality of 1 is used
// and not replaced by the default. That setting halves the stored original size: 1920 by 1080
// becomes 960 by 540.
TEST_F(Core, ResolutionStepAsksForFullScreen) {
    rt.store().set_int("FirstRun", 3);
    rt.store().set_int("ResQuality", 1);
    rt.store().set_int("OriginalX", 1920);
    rt.store().set_int("OriginalY", 1080);
    load({{"objects", json::array({{{"name", "Start"},
                                    {"components", json::array({{{"type", "MainUtility"}}})}}})}});
    EXPECT_EQ(rt.app().screen_width, 960);
    EXPECT_EQ(rt.app().screen_height, 540);
    EXPECT_TRUE(rt.app().fullscreen);
}

TEST_F(Core, StoreOnlyOperationsWriteTheirKeyAndFlushOnlyForTheAdsPurchase) {
    load_wallet();
    struct Case {
        const char* handler;
        const char* key;
        int value;
        bool flushes;
    };
    const Case cases[] = {
        {"unlocklevel", "TruckLevelNum", 20, false},
        {"REMOVEADS", "RemoveAds", 1, true},
    };
    for (const auto& c : cases) {
        // Taken afresh for each case, so the check sees only the flushes caused by that one call.
        int flushes = rt.store().flush_count();
        call(c.handler);
        EXPECT_EQ(rt.store().get_int(c.key), c.value) << c.handler;
        EXPECT_EQ(rt.store().flush_count(), flushes + (c.flushes ? 1 : 0)) << c.handler;
    }
}

// The names are the handler table's exact spellings, irregular ones such as "kiralacarg2"
// included; changing one here or in the table breaks the match.
TEST_F(Core, FixedGrantsAddTheirAmountToTheStoredBalance) {
    load_wallet();
    const std::pair<const char*, int> grants[] = {
        {"baslangic", 50000},     {"gunlukodul", 1000},     {"gunluk", 500},
        {"coinreward", 2000},     {"bes", 10000},           {"bir", 100000},
        {"iki", 250000},          {"uc", 350000},           {"dort", 550000},
        {"coin50k", 50000},       {"coin250k", 250000},     {"coin350k", 350000},
        {"coin500k", 500000},     {"yuzelli", 150000},      {"kirala1", 1150},
        {"kirala2", 2400},        {"kirala3", 1900},        {"kirala4", 1300},
        {"kirala5", 2500},        {"kiralacargo1", 3000},   {"kiralacarg2", 2850},
        {"kiralacarg3", 3200},    {"kiralacarg4", 750},     {"kiralacarg5", 1000},
        {"kiralatanker1", 4100},  {"kiralatanker2", 1200},  {"kiralatanker3", 1390},
        {"kiralatanker4", 2100},  {"kiralatanker5", 2890},  {"kiralakuruyuk1", 1000},
        {"kiralakuruyuk2", 1000}, {"kiralakuruyuk3", 1000}, {"kiralakuruyuk4", 1000},
        {"kiralakuruyuk5", 1000},
    };
    for (const auto& [name, amount] : grants) {
        // Starting from 7 instead of 0 tells adding from overwriting: "gunluk" must leave 507,
        // where a plain write would leave 500.
        rt.store().set_int("Coins", 7);
        call(name);
        EXPECT_EQ(rt.store().get_int("Coins"), 7 + amount) << name;
    }
    // The named operations are the same grants, for callers that hold member pointers.
    rt.store().set_int("Coins", 0);
    wallet->kiralatanker1();
    EXPECT_EQ(rt.store().get_int("Coins"), 4100);
}

TEST_F(Core, RandomGrantStaysWithin1000To1999) {
    load_wallet();
    // A fixed seed makes the draws repeat from run to run, so the check for both ends below can't
    // pass one time and fail the next.
    wallet->seed_random(7);
    int lowest = INT_MAX, highest = INT_MIN;
    // The range holds 1000 values, so 5000 even draws would miss a given end with a chance of
    // about 0.7 percent. A change to the generator or the seed may therefore need a new look at
    // this count.
    for (int i = 0; i < 5000; ++i) {
        rt.store().set_int("Coins", 0);
        wallet->rastgele();
        int added = rt.store().get_int("Coins");
        ASSERT_GE(added, 1000);
        ASSERT_LE(added, 1999);
        lowest = std::min(lowest, added);
        highest = std::max(highest, added);
    }
    // Both ends of the range are drawn.
    EXPECT_EQ(lowest, 1000);
    EXPECT_EQ(highest, 1999);
}

TEST_F(Core, BalancePastTheIntegerRangeWrapsInsteadOfFaulting) {
    load_wallet();
    rt.store().set_int("Coins", INT_MAX - 10);
    wallet->coin500k();
    // Eleven of the 500000 coins carry the balance from INT_MAX - 10 over to INT_MIN, and the
    // other 499989 count up from there.
    EXPECT_EQ(rt.store().get_int("Coins"), INT_MIN + 499989);
}

// Only 0 picks the buy clip; 2 and -1 stand for the other values on either side of it.
TEST_F(Core, PlayAudioPlaysTheBuyClipForZeroAndTheErrorClipOtherwise) {
    load_wallet();
    wallet->PlayAudio(0);
    wallet->PlayAudio(2);
    wallet->PlayAudio(-1);
    auto* source = rt.find("Wallet")->get<engine::AudioSource>();
    EXPECT_EQ(source->played(), (std::vector<std::string>{"buy", "error", "error"}));
}

TEST_F(Core, SharedInstanceIsTheLatestStartedWalletAndGoesWithItsScene) {
    load_wallet();
    EXPECT_EQ(T_Money::instance.get(), wallet);
    rt.find("Wallet")->add<T_Money>();  // a second wallet starts later
    rt.run_frame(0.02f);
    // The object now carries two T_Money components, so the new one is taken from the end of the
    // list, where add put it.
    auto* second = dynamic_cast<T_Money*>(rt.find("Wallet")->components().back().get());
    EXPECT_EQ(T_Money::instance.get(), second);
    load({{"objects", json::array()}});
    // Loading an empty scene removes both wallets, and the shared instance must then read as null
    // instead of pointing at a destroyed component.
    EXPECT_EQ(T_Money::instance.get(), nullptr);
}

}  // namespace
