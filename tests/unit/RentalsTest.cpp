// Vehicle rentals and the daily-reward timer package: every rental handler's price and flag,
// every income slot's payment, countdowns that go on across a restart of the game, the
// timer's settings and its time text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/T_Money.hpp"
#include "core/TimerButtonScript.hpp"
#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"
#include "sdk/RewardClock.hpp"
#include "sdk/RewardTimer.hpp"

namespace fs = std::filesystem;
using engine::json;

namespace {

// Presses rental buttons and runs reward countdowns against a scripted clock, then reads coins and
// flags back from the runtime's store. The fixture loads a small scene built here and calls the
// button script's handlers by name, as their results show only in the store and in the activity of
// one object. Time moves only when a test sets or advances the clock, so an hour's countdown takes
// no real time. The restart test builds its own runtimes instead, one after another on the same
// save file. Extensions must be installed before a test asks for the clock or the timer.
json object(const std::string& name, json components, bool active = true) {
    return {{"name", name}, {"active", active}, {"components", std::move(components)}};
}

// A wallet, the income receiver and one rental button component.
json rental_scene() {
    // The wallet and the rental button name the same store key, Coins, so tests can set and read
    // the balance there. Yetersiz starts inactive, and a refused rental is expected to switch it
    // on.
    return {{"objects",
             json::array({object("Wallet",
                                 json::array({{{"type", "AudioSource"}},
                                              {{"type", "T_Money"}, {"totalMoneyKey", "Coins"}}})),
                          object("Manager", json::array({{{"type", "TimerButtonExample"}}})),
                          object("Yetersiz", json::array(), false),
                          object("Rentals", json::array({{{"type", "TimerButtonScript"},
                                                          {"buttonID", "kirala1"},
                                                          {"yetersiz", "Yetersiz"},
                                                          {"totalMoneyKey", "Coins"}}}))})}};
}

class Rentals : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        engine::install_extensions(rt, engine::RunMode::Scenario);
        std::string errors;
        ASSERT_TRUE(rt.load_scene_json_now(rental_scene(), "rentals", errors)) << errors;
        // One frame lets the components run their start step before a test presses anything.
        rt.run_frame(0.02f);
        rentals = rt.find("Rentals")->get<TimerButtonScript>();
        ASSERT_NE(rentals, nullptr);
    }
    void call(const std::string& handler) {
        // Goes through the type's table of handlers, so a case also proves that the name is
        // registered. A failed ASSERT leaves only this helper, not the test that called it.
        const auto* h = rentals->type().handler(handler);
        ASSERT_NE(h, nullptr) << handler;
        h->call(*rentals, {});
    }
    sdk::ScriptedRewardClock& clock() {
        // The cast to a reference throws std::bad_cast if the installed clock is not the scripted
        // one, so a wrong run mode shows up here.
        return dynamic_cast<sdk::ScriptedRewardClock&>(*rt.service<sdk::RewardClock>());
    }
    sdk::RewardTimer& timer() { return *rt.service<sdk::RewardTimer>(); }

    engine::Runtime rt;
    TimerButtonScript* rentals = nullptr;
};

struct RentalCase {
    const char* handler;
    int price;
    const char* flag;
};

constexpr RentalCase kRentalCases[] = {
    {"rent_bir", 120000, "rent1"},
    {"rent_iki", 150000, "rent2"},
    {"rent_uc", 100000, "rent3"},
    {"rent_dort", 90000, "rent4"},
    {"rent_bes", 170000, "rent5"},
    {"rentCARGO_bir", 245000, "rentcargo1"},
    {"rentCARGO_iki", 235000, "rentcargo2"},
    {"rentCARGO_uc", 295000, "rentcargo3"},
    {"rentCARGO_dort", 75000, "rentcargo4"},
    {"rentCARGO_bes", 1000, "rentcargo5"},
    {"renttanker_bir", 415000, "renttanker1"},
    {"renttanker_iki", 125000, "renttanker2"},
    {"renttanker_uc", 115000, "renttanker3"},
    {"renttanker_dort", 213000, "renttanker4"},
    {"renttanker_bes", 272000, "renttanker5"},
    {"rentKURUYUK_bir", 1000, "kuruyuk1"},
    {"rentKURUYUK_iki", 1000, "kuruyuk2"},
    {"rentKURUYUK_uc", 1000, "kuruyuk3"},
    {"rentKURUYUK_dort", 1000, "kuruyuk4"},
    {"rentKURUYUK_bes", 1000, "kuruyuk5"},
};

TEST_F(Rentals, EachRentalChargesItsPriceAndSetsItsFlagOrIsRefusedOneCoinShort) {
    for (const auto& c : kRentalCases) {
        SCOPED_TRACE(c.handler);
        // Wipes the flags and coins of the previous case, so the check that the flag is missing
        // speaks for this refusal alone.
        rt.store().delete_all();
        rt.find("Yetersiz")->set_active(false);
        // One coin short of the price: for rent_bir 119999 coins must be refused, stay 119999 and
        // leave no flag.
        rt.store().set_int("Coins", c.price - 1);
        call(c.handler);
        EXPECT_TRUE(rt.find("Yetersiz")->active_self());
        EXPECT_FALSE(rt.store().has(c.flag));
        EXPECT_EQ(rt.store().get_int("Coins"), c.price - 1);

        // The refusal left this object on. It is switched off so that the check after the paid
        // rental can tell whether it came on again.
        rt.find("Yetersiz")->set_active(false);
        // Exactly the price is enough, and the balance must end at 0.
        rt.store().set_int("Coins", c.price);
        call(c.handler);
        EXPECT_FALSE(rt.find("Yetersiz")->active_self());
        EXPECT_EQ(rt.store().get_int(c.flag), 1);
        EXPECT_EQ(rt.store().get_int("Coins"), 0);
    }
}

struct IncomeCase {
    TimerButtonIDs slot;
    int income;
};

constexpr IncomeCase kIncomeCases[] = {
    {TimerButtonIDs::kirala1, 1150},        {TimerButtonIDs::kirala2, 2400},
    {TimerButtonIDs::kirala3, 1900},        {TimerButtonIDs::kirala4, 1300},
    {TimerButtonIDs::kirala5, 2500},        {TimerButtonIDs::cargokirala1, 3000},
    {TimerButtonIDs::cargokirala2, 2850},   {TimerButtonIDs::cargokirala3, 3200},
    {TimerButtonIDs::cargokirala4, 750},    {TimerButtonIDs::cargokirala5, 1000},
    {TimerButtonIDs::tankerkirala1, 4100},  {TimerButtonIDs::tankerkirala2, 1200},
    {TimerButtonIDs::tankerkirala3, 1390},  {TimerButtonIDs::tankerkirala4, 2100},
    {TimerButtonIDs::tankerkirala5, 2890},  {TimerButtonIDs::kuruyukkirala1, 1000},
    {TimerButtonIDs::kuruyukkirala2, 1000}, {TimerButtonIDs::kuruyukkirala3, 1000},
    {TimerButtonIDs::kuruyukkirala4, 1000}, {TimerButtonIDs::kuruyukkirala5, 1000},
};

TEST_F(Rentals, EachSlotPaysItsIncomeOnlyAfterItsCountdown) {
    for (const auto& c : kIncomeCases) {
        std::string slot = timer_button_name(c.slot);
        SCOPED_TRACE(slot);
        rt.store().set_int("Coins", 0);
        // One component plays every slot in turn. The slot's name, made from this value, is also
        // the timer's key, so the countdowns do not mix.
        rentals->buttonID = c.slot;
        rentals->ClickResult(true);  // shows the slot, which starts its countdown
        // Pressed too early, the button must pay nothing.
        rentals->RewardButtonClicked();
        EXPECT_EQ(rt.store().get_int("Coins"), 0);
        // Moves the clock by just the full duration, so this also checks that a countdown with
        // nothing left counts as expired.
        clock().advance(sdk::RewardTimer::kDefaultDuration);
        rentals->RewardButtonClicked();
        EXPECT_EQ(rt.store().get_int("Coins"), c.income);
        // Collecting starts the next countdown, so a second press right away finds the slot not
        // expired.
        EXPECT_FALSE(timer().time_expired(slot));
    }
}

TEST(RewardTimer, CountdownsGoOnAcrossARestartOfTheGame) {
    // Other builds may run this test at the same moment: the folder is this process's own.
    fs::path dir =
        fs::temp_directory_path() / ("curbside-rewardtimer-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, since a saved start would
    // spoil the first countdown.
    fs::remove_all(dir);
    std::string save = (dir / "save.db").string();
    // One call is one session of the game: open the save, set the clock, run the body, shut down.
    // Only the file carries anything over to the next call.
    auto run = [&](std::int64_t at, const std::function<void(sdk::RewardTimer&)>& body) {
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        auto store = std::make_unique<engine::Store>();
        ASSERT_TRUE(store->open(save, rt.log()));
        rt.set_store(std::move(store));
        engine::install_extensions(rt, engine::RunMode::Scenario);
        dynamic_cast<sdk::ScriptedRewardClock&>(*rt.service<sdk::RewardClock>()).set(at);
        body(*rt.service<sdk::RewardTimer>());
        rt.shutdown();
    };
    const std::int64_t t0 = sdk::ScriptedRewardClock::kStart;
    run(t0, [](sdk::RewardTimer& timer) {
        // Nothing else touches the slot in this session, so asking for the time left is what
        // starts and saves its countdown.
        EXPECT_EQ(timer.remaining_text("cargokirala4"), "01:00:00");
    });
    run(t0 + 1200, [](sdk::RewardTimer& timer) {
        // 1200 of the 3600 seconds have passed, which leaves 2400, or 40 minutes.
        EXPECT_EQ(timer.remaining_text("cargokirala4"), "00:40:00");
        EXPECT_FALSE(timer.time_expired("cargokirala4"));
    });
    run(t0 + 3600, [](sdk::RewardTimer& timer) {
        EXPECT_TRUE(timer.time_expired("cargokirala4"));
        bool result = false;
        // The callback must run before this call returns, since the result is read on the next
        // line. It is told the state before the press, that is, expired.
        timer.button_clicked("cargokirala4", [&](bool expired) { result = expired; });
        EXPECT_TRUE(result);
    });
    // The press restarted the countdown, and the restart was saved too.
    run(t0 + 3600 + 60, [](sdk::RewardTimer& timer) {
        EXPECT_EQ(timer.remaining_text("cargokirala4"), "00:59:00");
    });
    fs::remove_all(dir);
}

TEST_F(Rentals, DurationsAndCompletionTextsComeFromTheSettings) {
    // The plain key applies to each slot without a key of its own, so kirala1 gets 600 seconds,
    // ten minutes.
    rt.app().set_setting("reward_timer.duration", "600");
    rt.app().set_setting("reward_timer.duration.kirala2", "90000");
    rt.app().set_setting("reward_timer.complete_text.kirala2", "Al");
    EXPECT_EQ(timer().remaining_text("kirala1"), "00:10:00");
    // 90000 seconds are one day of 86400 and one hour of 3600, hence the 1 before the dot.
    EXPECT_EQ(timer().remaining_text("kirala2"), "1.01:00:00");
    EXPECT_EQ(timer().complete_text("kirala1"), "Collect");
    std::string complete;
    // The callback has to run during the call. The countdown has just begun, so the button is not
    // pressable, yet the completion text is already handed over.
    timer().initialize("kirala2", [&](const std::string&, bool pressable, const std::string& text) {
        EXPECT_FALSE(pressable);
        complete = text;
    });
    EXPECT_EQ(complete, "Al");

    // A duration that is not a positive number falls back to the default, logged once.
    for (const char* bad : {"soon", "0", "-5", "12.5"}) {
        SCOPED_TRACE(bad);
        rt.app().set_setting("reward_timer.duration.kirala3", bad);
        EXPECT_EQ(timer().duration("kirala3"), sdk::RewardTimer::kDefaultDuration);
        // Asked a second time so that the count below can show that the complaint is not repeated.
        EXPECT_EQ(timer().duration("kirala3"), sdk::RewardTimer::kDefaultDuration);
        int lines = 0;
        // Counts log lines that quote this very value. The quotes keep 0 from matching inside
        // another number, and the values differ, so earlier passes add nothing.
        for (const auto& l : rt.log().lines())
            lines += l.text.find("\"" + std::string(bad) + "\"") != std::string::npos;
        EXPECT_EQ(lines, 1);
    }
}

TEST_F(Rentals, AnUnreadableSavedStartRestartsTheCountdownInsteadOfPaying) {
    // Covers words, an empty text, trailing letters, a negative number, the lowest 64-bit value,
    // whose subtraction from the present time could overflow, and a number too large for 64 bits.
    for (const char* saved :
         {"yesterday", "", "12x", "-1", "-9223372036854775808", "99999999999999999999"}) {
        SCOPED_TRACE(saved);
        rt.store().set_string(sdk::RewardTimer::start_key("kirala4"), saved);
        EXPECT_FALSE(timer().time_expired("kirala4"));
        // The full default hour shows that the bad value was replaced by a new start.
        EXPECT_EQ(timer().remaining_text("kirala4"), "01:00:00");
    }
}

TEST(RewardTimer, TimeSpansReadLikeHoursMinutesSeconds) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // The day part appears only from 86400 seconds on. 2 * 86400 + 3661 gives two days, then 3661
    // as one hour, one minute and one second. A negative span is written like its positive twin
    // with one minus in front.
    for (const auto& c :
         {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{3599, "00:59:59"}, Case{3600, "01:00:00"},
          Case{86399, "23:59:59"}, Case{86400, "1.00:00:00"}, Case{2 * 86400 + 3661, "2.01:01:01"},
          Case{-61, "-00:01:01"}})
        EXPECT_EQ(sdk::time_span_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
