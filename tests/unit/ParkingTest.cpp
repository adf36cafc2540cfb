// The parking manager's tables as a level designer reads them: what a finish awards by the
// number of collisions, when a remaining time becomes the best time, and the parked car's
// alarm. They run on the parking scenarios' fixture level.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Physics.hpp"
#include "engine/Runtime.hpp"
#include "engine/Widgets.hpp"
#include "mission/ParkingManager.hpp"

namespace {

// Loads the parking level into one Runtime and leaves manager pointing at the ParkingManager on
// the object Manager. The table tests below call SetUp again for every row, so each row starts
// from a freshly loaded level, and manager is looked up again because it belongs to the scene just
// loaded.
class ParkingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt.log().set_stream(nullptr);
        for (const char* clip : {"success", "lost", "alarm"}) rt.assets().add_clip(clip);
        rt.assets().add_material("Default");
        std::string errors;
        ASSERT_TRUE(rt.load_scene_file_now(
            CURBSIDE_SOURCE_DATA "/tests/scenarios/parking/parking.json", "parking", errors))
            << errors;
        rt.run_frame(dt);
        manager = rt.find("Manager")->get<ParkingManager>();
        ASSERT_NE(manager, nullptr);
    }
    // Rounds to whole frames instead of truncating: 4.1 s at 0.02 s is 205 frames, and the added
    // 0.5 keeps a quotient just under 205 from losing one.
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s / dt + 0.5); ++i) rt.run_frame(dt);
    }
    // Puts the player on the spot at x = 10 and waits 205 frames. One frame there is enough for
    // isFinish, as the marker test shows, but the finish panel is read only after the full wait.
    void park_until_finished() {
        rt.find("Player")->set_position({10, 0, 0});
        seconds(4.1);
    }
    bool active(const char* path) { return rt.find(path)->active_in_hierarchy(); }
    engine::Light* light(const char* path) { return rt.find(path)->get<engine::Light>(); }

    static constexpr float dt = 0.02f;
    engine::Runtime rt;
    ParkingManager* manager = nullptr;
};

// One finish: the collisions made and what must follow from them. Coins and experience grow by the
// same amount, so one column covers both.
struct AwardRow {
    int collisions;
    int coins;                 // awarded, and added to the experience
    const char* star_display;  // nullptr: no star shown
    std::optional<int> stars;  // "Star2"; nullopt: not written
    const char* clip;
};

TEST_F(ParkingTest, FinishAwardsByCollisionCount) {
    const AwardRow rows[] = {
        {0, 30, "Canvas/Finish/Star3", 3, "success"},
        {1, 20, "Canvas/Finish/Star2", 2, "success"},
        {2, 10, "Canvas/Finish/Star1", 1, "success"},
        {3, 5, nullptr, std::nullopt, "lost"},
    };
    for (const AwardRow& row : rows) {
        SCOPED_TRACE("collisions " + std::to_string(row.collisions));
        SetUp();
        manager->CollisionScore0 = 30;
        manager->CollisionScore1 = 20;
        manager->CollisionScore2 = 10;
        manager->CollisionScore3 = 5;
        manager->CollisionCount = row.collisions;
        engine::Store& st = rt.store();
        // The rows with a star write Star2, and the last row checks that the key is absent, so
        // nothing may carry over between rows.
        st.delete_all();
        st.set_int("TruckLevelID", 2);
        // Starting values other than zero tell adding from overwriting: without a collision 100
        // coins become 130 and the experience of 7 becomes 37.
        st.set_int("Coins", 100);
        st.set_int("LevelXP", 7);
        park_until_finished();

        ASSERT_TRUE(active("Canvas/Finish"));
        EXPECT_EQ(st.get_int("Coins"), 100 + row.coins);
        EXPECT_EQ(st.get_int("LevelXP"), 7 + row.coins);
        EXPECT_EQ(rt.find("Canvas/Finish/Score")->get<engine::Text>()->text,
                  "Awarded Coins : " + std::to_string(row.coins));
        // A null star_display makes the expected value false before the string comparison is
        // reached, so the last row wants all three stars hidden.
        for (const char* star :
             {"Canvas/Finish/Star1", "Canvas/Finish/Star2", "Canvas/Finish/Star3"})
            EXPECT_EQ(active(star), row.star_display && std::string(star) == row.star_display)
                << star;
        if (row.stars)
            EXPECT_EQ(st.get_int("Star2"), *row.stars);
        else
            EXPECT_FALSE(st.has("Star2"));
        ASSERT_NE(manager->As.get(), nullptr);
        // Comparing the whole list also catches the clip being played twice or a second clip next
        // to it.
        EXPECT_EQ(manager->As->played(), std::vector<std::string>{row.clip});
    }
}

TEST_F(ParkingTest, TheManagersOwnSoundIsFlatAndSilentUntilTheFinish) {
    engine::AudioSource* as = manager->As.get();
    ASSERT_NE(as, nullptr);
    // Compares addresses, so a source on another object of the level would not pass even with the
    // same settings.
    EXPECT_EQ(&as->object(), &manager->object());
    EXPECT_EQ(as->spatialBlend, 0);
    EXPECT_FALSE(as->loop);
    EXPECT_FALSE(as->playOnAwake);
    EXPECT_TRUE(as->played().empty());
}

// The times are time left, so the larger of saved and finish must end up as best. The line shows
// it with the seconds cut to a whole number: 42.7 reads 00:42.
struct BestTimeRow {
    float saved_minutes, saved_seconds;
    float finish_minutes, finish_seconds;
    float best_minutes, best_seconds;
    const char* best_line;
};

TEST_F(ParkingTest, MoreRemainingTimeBecomesTheBestTime) {
    const BestTimeRow rows[] = {
        {2, 10, 2, 5, 2, 10, "Best Time : 02:10"},        // less time left, same minute
        {2, 10, 1, 50, 2, 10, "Best Time : 02:10"},       // less time left, earlier minute
        {2, 10, 2, 15, 2, 15, "Best Time : 02:15"},       // more seconds in the same minute
        {2, 10, 3, 0, 3, 0, "Best Time : 03:00"},         // a later minute
        {0, 0, 0, 42.7f, 0, 42.7f, "Best Time : 00:42"},  // first finish of the level
        {1, 7.4f, 0, 50, 1, 7.4f, "Best Time : 01:07"},  {12, 3, 12, 3, 12, 3, "Best Time : 12:03"},
    };
    for (const BestTimeRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.finish_minutes) + ":" + std::to_string(row.finish_seconds));
        SetUp();
        engine::Store& st = rt.store();
        st.delete_all();
        st.set_int("TruckLevelID", 4);
        // The row for a first finish leaves both keys out of the store instead of saving zeros.
        if (row.saved_minutes || row.saved_seconds) {
            st.set_float("TruckMinutes4", row.saved_minutes);
            st.set_float("TruckSeconds4", row.saved_seconds);
        }
        // The clock must not run on while the player is parked: a finish at 2:15 has to be stored
        // as exactly 2:15 after the wait of 4.1 s.
        manager->minutes = row.finish_minutes;
        manager->seconds = row.finish_seconds;
        park_until_finished();
        ASSERT_TRUE(active("Canvas/Finish"));
        EXPECT_FLOAT_EQ(st.get_float("TruckMinutes4"), row.best_minutes);
        EXPECT_FLOAT_EQ(st.get_float("TruckSeconds4"), row.best_seconds);
        EXPECT_EQ(rt.find("Canvas/Finish/BestTime")->get<engine::Text>()->text, row.best_line);
    }
}

// Seconds are cut, not rounded, so 7.99 reads 07, and a small negative value gives 00 without a
// minus sign.
TEST(ParkingTimeText, MinutesAndSecondsPadToTwoDigits) {
    EXPECT_EQ(parking_minutes_text(0), "00");
    EXPECT_EQ(parking_minutes_text(9), "09");
    EXPECT_EQ(parking_minutes_text(10), "10");
    EXPECT_EQ(parking_seconds_text(7.99f), "07");
    EXPECT_EQ(parking_seconds_text(59), "59");
    // The clock dips below zero for one frame before it rolls over.
    EXPECT_EQ(parking_seconds_text(-0.01f), "00");
}

TEST_F(ParkingTest, TheSpotTurnsGreenWhileParkedOnItsOwnMaterial) {
    auto* marker = rt.find("Spot/Marker")->get<engine::MeshRenderer>();
    const engine::Color white{1, 1, 1, 1}, green{0, 1, 0, 1};
    rt.find("Player")->set_position({10, 0, 0});
    rt.run_frame(dt);
    ASSERT_TRUE(manager->isFinish);
    EXPECT_EQ(marker->material()->color, green);
    EXPECT_EQ(marker->material()->name, "Default");
    // Other renderers of the shared material keep their colour.
    EXPECT_EQ(rt.assets().material("Default")->color, white);
    rt.find("Player")->set_position({0, 0, 0});
    rt.run_frame(dt);
    EXPECT_EQ(marker->material()->color, white);
}

// A level lost by knocks sounds only its alarms: the lost clip belongs to the time-out.
TEST_F(ParkingTest, TheFourthCollisionFailsWithNoSoundButTheAlarm) {
    engine::Collider* player = rt.find("Player")->get<engine::Collider>();
    // Four different objects are hit with no frame in between, so the cooldown of a single object
    // plays no part. Each hit adds one clip to the Alarm source.
    for (const char* item : {"Cone1", "Cone2", "Cone3", "ParkedCar"})
        rt.physics().raise_collision(*player, *rt.find(item)->get<engine::Collider>());
    ASSERT_TRUE(active("Canvas/Failed"));
    ASSERT_NE(manager->As.get(), nullptr);
    EXPECT_TRUE(manager->As->played().empty());
    EXPECT_EQ(rt.find("Alarm")->get<engine::AudioSource>()->played().size(), 4u);
    // A component goes at the end of a frame, so the manager can be looked for only after one more
    // has run.
    rt.run_frame(dt);
    EXPECT_EQ(rt.find("Manager")->get<ParkingManager>(), nullptr);
}

TEST_F(ParkingTest, EachCountedHitOfAParkedCarStartsOneMoreAlarmLoop) {
    engine::Collider* player = rt.find("Player")->get<engine::Collider>();
    engine::Collider* car = rt.find("ParkedCar")->get<engine::Collider>();
    engine::Light* left = light("ParkedCar/LightL");
    engine::Light* right = light("ParkedCar/LightR");

    rt.physics().raise_collision(*player, *car);
    EXPECT_FALSE(left->enabled());
    EXPECT_FALSE(right->enabled());
    EXPECT_EQ(rt.find("ParkedCar")->get<engine::AudioSource>()->played(),
              std::vector<std::string>{"alarm"});
    EXPECT_EQ(rt.find("Alarm")->get<engine::AudioSource>()->played(),
              std::vector<std::string>{"alarm"});
    // 13 frames and then 13 more: the first blink is due at 0.5 s, between 0.26 and 0.52 s after
    // the hit.
    seconds(0.26);
    EXPECT_FALSE(left->enabled());
    seconds(0.26);
    EXPECT_TRUE(left->enabled());
    EXPECT_TRUE(right->enabled());

    // One loop blinks every 0.5 s; after a second counted hit, off the first loop's beat,
    // the lights change every 0.25 s.
    auto changes_over = [&](double span) {
        int changes = 0;
        bool was = left->enabled();
        for (int i = 0; i < static_cast<int>(span / dt + 0.5); ++i) {
            rt.run_frame(dt);
            if (left->enabled() != was) ++changes, was = left->enabled();
        }
        return changes;
    };
    seconds(2.74);  // 3.26 s after the first hit: its cooldown is over, between two blinks
    // The window runs from about 3.26 to 4.26 s and holds the blinks at 3.5 and 4.0 s.
    EXPECT_EQ(changes_over(1.0), 2);
    rt.physics().raise_collision(*player, *car);
    EXPECT_EQ(manager->CollisionCount, 2);
    // Moves the next window to about 4.36 to 5.36 s, with no beat near its ends: the first loop's
    // fall near 4.5 and 5.0 s, the second's near 4.76 and 5.26 s.
    seconds(0.1);
    EXPECT_EQ(changes_over(1.0), 4);
}

}  // namespace
