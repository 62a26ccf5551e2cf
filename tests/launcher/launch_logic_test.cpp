// The autostart queue, "{id}" replacement and the start scheduling, without a window.
#include <gtest/gtest.h>

#include "launcher/game_launch.h"
#include "support/games_fixture.h"

namespace kvr {
namespace {

using kvr::test::games_built;

TEST(AutostartQueue, TokensBecomeIndicesOrUnavailableLines) {
    struct Case {
        const char* text;
        bool first_built, second_built;
        std::vector<int> order;
        std::vector<std::string> unavailable;
    };
    const Case cases[] = {
        {"kvr1996", true, false, {0}, {}},
        {"kvr1996,kvr2000", true, true, {0, 1}, {}},
        {"kvr2000,kvr1996", true, true, {1, 0}, {}},
        {"kvr2000", true, false, {}, {"kvr2000"}},          // named but not built
        {"kvr1996,", true, true, {0}, {""}},                 // trailing comma: one empty token
        {",kvr1996,,x", true, true, {0}, {"", "", "x"}},
        {"KVR1996", true, true, {}, {"KVR1996"}},            // ids are case-sensitive
        {" kvr1996", true, true, {}, {" kvr1996"}},          // and not trimmed
        {"kvr1996,kvr1996", true, false, {0, 0}, {}},        // repeats are kept
    };
    for (const auto& c : cases) {
        std::vector<std::string> unavailable;
        const AutostartQueue q = autostart_build(c.text, games_built(c.first_built, c.second_built), unavailable);
        EXPECT_EQ(q.order, c.order) << c.text;
        EXPECT_EQ(unavailable, c.unavailable) << c.text;
        EXPECT_EQ(q.pos, 0u);
        EXPECT_EQ(q.menu_frames, 0);
    }
}

TEST(AutostartQueue, MoreThanOneQueuedGameClearsQuitAfterGame) {
    const auto games = games_built(true, true);
    bool quit = true;
    autostart_start("kvr1996", games, quit);
    EXPECT_TRUE(quit);
    autostart_start("kvr1996,kvr2000", games, quit);
    EXPECT_FALSE(quit);
    quit = true;
    autostart_start("kvr1996,kvr2000", games_built(true, false), quit);  // only one of them queued
    EXPECT_TRUE(quit);
}

TEST(GameArguments, EveryPlaceholderIsReplaced) {
    struct Case {
        const char* arg;
        const char* want;
    };
    const Case cases[] = {
        {"{id}", "kvr2000"},
        {"--save=/s/{id}/{id}.sav", "--save=/s/kvr2000/kvr2000.sav"},
        {"{id}{id}", "kvr2000kvr2000"},
        {"plain", "plain"},
        {"", ""},
        {"{ID} {id", "{ID} {id"},
        {"{{id}}", "{kvr2000}"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_id(c.arg, "kvr2000"), c.want) << c.arg;

    // An id that contains the placeholder itself must not grow the text forever.
    EXPECT_EQ(replace_id("a{id}b", "{id}"), "a{id}b");

    const std::vector<std::string> in{"--id", "{id}", "x{id}y{id}"};
    EXPECT_EQ(game_arguments(in, "kvr1996"), (std::vector<std::string>{"--id", "kvr1996", "xkvr1996ykvr1996"}));
}

// Runs the scheduler for `frames` presented frames (counting from `first`) and
// returns the frame numbers at which a start is due. A due start is taken as
// started and finished at once, as the launcher's loop does.
std::vector<int> due_frames(AutostartQueue& q, int& request, int first, int count, bool import_running = false) {
    std::vector<int> due;
    for (int f = first; f < first + count; ++f) {
        if (schedule_step(q, request, f, import_running)) {
            due.push_back(f);
            request = -1;
        }
    }
    return due;
}

TEST(Scheduling, QueuedGamesWaitSevenFramesBeforeEachStart) {
    std::vector<std::string> unavailable;
    AutostartQueue q = autostart_build("kvr1996,kvr2000", games_built(true, true), unavailable);
    int request = -1;
    // frames counts presented frames: the first scheduling step sees 1.
    std::vector<int> due = due_frames(q, request, 1, 30);
    EXPECT_EQ(due, (std::vector<int>{7, 14}));
    EXPECT_TRUE(q.finished());
    EXPECT_FALSE(schedule_pending(q, request));
}

TEST(Scheduling, ManualRequestWaitsForTheSeventhFrameAndForTheImport) {
    AutostartQueue none;
    int request = 1;
    EXPECT_EQ(due_frames(none, request, 1, 10), (std::vector<int>{7}));

    request = 0;
    EXPECT_TRUE(due_frames(none, request, 20, 5, /*import_running=*/true).empty());
    EXPECT_EQ(request, 0) << "the request stays pending while an import runs";
    EXPECT_TRUE(schedule_pending(none, request));
    EXPECT_EQ(due_frames(none, request, 25, 1), (std::vector<int>{25}));
}

TEST(Scheduling, QueueWaitsWhileAManualRequestIsPending) {
    std::vector<std::string> unavailable;
    AutostartQueue q = autostart_build("kvr2000", games_built(true, true), unavailable);
    int request = 0;
    // The manual request is held back by an import; the queue does not count meanwhile.
    for (int f = 1; f <= 10; ++f) EXPECT_FALSE(schedule_step(q, request, f, true));
    EXPECT_EQ(q.menu_frames, 0);
    EXPECT_EQ(q.pos, 0u);
    EXPECT_TRUE(schedule_step(q, request, 11, false));
    EXPECT_EQ(request, 0);
    request = -1;
    EXPECT_EQ(due_frames(q, request, 12, 10), (std::vector<int>{18}));
}

TEST(Scheduling, StopRules) {
    AutostartQueue none;
    EXPECT_FALSE(stop_after_run(false, none));
    EXPECT_TRUE(stop_after_run(true, none));

    std::vector<std::string> unavailable;
    AutostartQueue q = autostart_build("kvr1996,kvr2000", games_built(true, true), unavailable);
    q.pos = 1;
    EXPECT_FALSE(stop_after_run(false, q)) << "one queued game still to come";
    q.pos = 2;
    EXPECT_TRUE(stop_after_run(false, q));

    AutostartQueue unavailable_only = autostart_build("kvr2000", games_built(true, false), unavailable);
    EXPECT_FALSE(stop_after_run(false, unavailable_only)) << "an empty queue never ends the launcher";
}

}  // namespace
}  // namespace kvr
