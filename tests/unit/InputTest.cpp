// The input a frame sees: keys and mouse buttons kept apart, where the pointer is and whether
// it moved, the wheel's notches of one frame, and damaged values from a window or a recording.
#include <gtest/gtest.h>

#include <limits>

#include "engine/Input.hpp"

namespace {

TEST(Input, MouseButtonsAreNotTheKeysOfTheSameName) {
    engine::Input in;
    in.queue_mouse_down("Left");
    in.queue_down("Right");
    in.begin_frame();
    EXPECT_TRUE(in.mouse_pressed("Left"));
    EXPECT_TRUE(in.mouse_held("Left"));
    EXPECT_FALSE(in.held("Left"));
    EXPECT_TRUE(in.held("Right"));
    EXPECT_FALSE(in.mouse_held("Right"));
    in.queue_mouse_up("Left");
    in.begin_frame();
    EXPECT_TRUE(in.mouse_released("Left"));
    EXPECT_FALSE(in.mouse_held("Left"));
    EXPECT_TRUE(in.held("Right"));
}

TEST(Input, ThePointerCountsAsMovedOnlyInAFrameThatBroughtItSomewhereNew) {
    engine::Input in;
    in.begin_frame();
    EXPECT_FALSE(in.has_mouse());
    EXPECT_FALSE(in.mouse_moved());
    // The last place queued before a frame is the one it sees.
    in.queue_mouse_move(10, 20);
    in.queue_mouse_move(30, 40);
    in.begin_frame();
    EXPECT_TRUE(in.has_mouse());
    EXPECT_TRUE(in.mouse_moved());
    EXPECT_FLOAT_EQ(in.mouse_x(), 30);
    EXPECT_FLOAT_EQ(in.mouse_y(), 40);
    in.begin_frame();
    EXPECT_FALSE(in.mouse_moved());
    in.queue_mouse_move(30, 40);  // the same place again
    in.begin_frame();
    EXPECT_FALSE(in.mouse_moved());
    EXPECT_FLOAT_EQ(in.mouse_x(), 30);
}

TEST(Input, WheelNotchesAddUpWithinAFrameAndAreGoneInTheNext) {
    engine::Input in;
    in.queue_wheel(1);
    in.queue_wheel(2);
    in.begin_frame();
    EXPECT_FLOAT_EQ(in.wheel(), 3);
    in.begin_frame();
    EXPECT_FLOAT_EQ(in.wheel(), 0);
}

TEST(Input, DamagedPositionsWheelTurnsAndScreenSizesAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine::Input in;
    in.queue_mouse_move(5, 6);
    in.begin_frame();
    in.queue_mouse_move(nan, 1);
    in.queue_mouse_move(1, inf);
    in.queue_wheel(nan);
    in.queue_screen(0, 720);
    in.queue_screen(inf, 720);
    in.queue_screen(1280, nan);
    in.begin_frame();
    EXPECT_FALSE(in.mouse_moved());
    EXPECT_FLOAT_EQ(in.mouse_x(), 5);
    EXPECT_FLOAT_EQ(in.mouse_y(), 6);
    EXPECT_FLOAT_EQ(in.wheel(), 0);
    EXPECT_FLOAT_EQ(in.screen_width(), 1280);
    EXPECT_FLOAT_EQ(in.screen_height(), 720);
    in.queue_screen(1600, 720);
    EXPECT_FLOAT_EQ(in.screen_width(), 1600);
}

}  // namespace
