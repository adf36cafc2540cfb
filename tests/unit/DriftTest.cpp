// The drift total's display pattern "###,###,###,###": thousands grouped, whole points only,
// and nothing at all for 0, since every digit of the pattern is optional.
#include <gtest/gtest.h>

#include "mission/DriftManager.hpp"

TEST(DriftTotalText, GroupsThousandsAndShowsNothingForZero) {
    struct Case {
        float total;
        const char* text;
    };
    for (Case c : {Case{0, ""}, Case{0.9f, ""}, Case{7.6f, "7"}, Case{999, "999"},
                   Case{1000, "1,000"}, Case{123456, "123,456"}, Case{1234567, "1,234,567"}})
        EXPECT_EQ(drift_total_text(c.total), c.text) << c.total;
}
