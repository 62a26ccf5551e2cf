// Frame pacing and the screenshot's timing rule.
#include <gtest/gtest.h>

#include "launcher/frame_pacing.h"
#include "launcher/screenshot.h"

using namespace kvr;

TEST(FramePacing, RestOfFrameAndIdle) {
    FramePacing p;
    p.frame_ns = frame_ns_for_rate(0.0f);  // unknown rate: 60 Hz
    EXPECT_EQ(p.frame_ns, 16'666'666u);
    EXPECT_EQ(frame_ns_for_rate(144.0f), 6'944'444u);
    EXPECT_EQ(pacing_rest_ns(p, 1'000, 1'000), p.frame_ns);
    EXPECT_EQ(pacing_rest_ns(p, 1'000, 1'000 + p.frame_ns - 5), 5u);
    EXPECT_EQ(pacing_rest_ns(p, 1'000, 1'000 + 2 * p.frame_ns), 0u);  // a slow frame waits for nothing
    EXPECT_EQ(pacing_rest_ns(p, 5'000, 1'000), 0u);                   // clock oddities never stall

    p.last_input_ms = 10'000;
    EXPECT_FALSE(pacing_idle(p, 10'000 + p.stay_awake_ms - 1, false));
    EXPECT_TRUE(pacing_idle(p, 10'000 + p.stay_awake_ms, false));
    EXPECT_FALSE(pacing_idle(p, 99'000, true));  // running work keeps the full rate
}

TEST(Screenshot, DueFromTheSixthFrameAndAfterTheDelay) {
    const uint64_t first = 1'000;
    EXPECT_EQ(shot_due_ms(first, 0), 1'000u);
    EXPECT_EQ(shot_due_ms(first, 2'000), 3'000u);
    EXPECT_EQ(shot_due_ms(first, -500), 1'000u);  // negative delays count as none
    EXPECT_EQ(shot_due_ms(first, -2'000'000'000), 1'000u);

    EXPECT_FALSE(shot_falls_due(true, false, 4, 5'000, 1'000));  // fifth frame: too early
    EXPECT_TRUE(shot_falls_due(true, false, 5, 5'000, 1'000));   // sixth frame
    EXPECT_FALSE(shot_falls_due(true, false, 50, 2'999, 3'000)); // delay not over
    EXPECT_TRUE(shot_falls_due(true, false, 50, 3'000, 3'000));
    EXPECT_FALSE(shot_falls_due(true, true, 50, 9'000, 3'000));  // only once
    EXPECT_FALSE(shot_falls_due(false, false, 50, 9'000, 3'000));
}
