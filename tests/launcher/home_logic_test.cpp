// The home screen's rules without a window: selection, double click,
// "Spielen" and "Beenden".
#include <gtest/gtest.h>

#include "launcher/home_screen.h"
#include "support/games_fixture.h"

namespace kvr {
namespace {

using kvr::test::games_built;

// The result is the lowest index with a built game, so with both built the second is passed over.
// With none built it is -1, the same value that stands for no selection in HomeState.
TEST(HomeLogic, FirstBuiltGameIsTheStartSelection) {
    EXPECT_EQ(first_built_game(games_built(false, false)), -1);
    EXPECT_EQ(first_built_game(games_built(true, false)), 0);
    EXPECT_EQ(first_built_game(games_built(false, true)), 1);
    EXPECT_EQ(first_built_game(games_built(true, true)), 0);
}

TEST(HomeLogic, EventsOnCards) {
    // One row is one event applied to a fresh state. A request_after of -1 means that no start was
    // requested; otherwise it is the index of the game to start.
    struct Case {
        const char* name;
        bool first_built, second_built;
        int selected_before;
        HomeEvent event;
        int selected_after, request_after;
    };
    // Index 2 is one past the last of the two games. In the unbuilt double click row the selection
    // starts at 1 and the event names 0, so a wrongly accepted event would show in both results.
    const Case cases[] = {
        {"click selects a built card", true, true, 0, {HomeAction::Click, 1}, 1, -1},
        {"click on an unbuilt card changes nothing", true, false, 0, {HomeAction::Click, 1}, 0, -1},
        {"focus moves the selection", true, true, 0, {HomeAction::Focus, 1}, 1, -1},
        {"focus on an unbuilt card is ignored", true, false, 0, {HomeAction::Focus, 1}, 0, -1},
        {"double click selects and requests", true, true, 0, {HomeAction::DoubleClick, 1}, 1, 1},
        {"double click on an unbuilt card", false, true, 1, {HomeAction::DoubleClick, 0}, 1, -1},
        {"out-of-range index", true, true, 0, {HomeAction::DoubleClick, 2}, 0, -1},
        {"negative index", true, true, 0, {HomeAction::Click, -1}, 0, -1},
        {"Spielen starts the selection", true, true, 1, {HomeAction::Play}, 1, 1},
        {"Spielen without a selection", false, false, -1, {HomeAction::Play}, -1, -1},
    };
    for (const auto& c : cases) {
        const auto games = games_built(c.first_built, c.second_built);
        // A new state for each row keeps a request from one row out of the next. The rows that
        // expect -1 rely on launch_request starting at -1.
        HomeState s;
        s.selected = c.selected_before;
        home_apply(s, c.event, games, false);
        EXPECT_EQ(s.selected, c.selected_after) << c.name;
        EXPECT_EQ(s.launch_request, c.request_after) << c.name;
        EXPECT_TRUE(s.running) << c.name;
    }
}

TEST(HomeLogic, SpielenIsEnabledOnlyForABuiltSelectionWhileNotBusy) {
    const auto both = games_built(true, true);
    const auto first_only = games_built(true, false);
    HomeState s;
    s.selected = 0;
    EXPECT_TRUE(home_play_enabled(s, both, false));
    EXPECT_FALSE(home_play_enabled(s, both, true));
    s.selected = -1;
    EXPECT_FALSE(home_play_enabled(s, both, false));
    s.selected = 1;  // e.g. left over from before a rescan that lost the game
    EXPECT_FALSE(home_play_enabled(s, first_only, false));

    // Busy blocks "Spielen"; a double click still requests the start, which
    // then waits for the import in the scheduler.
    s.selected = 0;
    home_apply(s, {HomeAction::Play}, both, true);
    EXPECT_EQ(s.launch_request, -1);
    // The selection is still 0 here and the event names card 1, so a request of 1 shows that the
    // start follows the clicked card and not the earlier selection.
    home_apply(s, {HomeAction::DoubleClick, 1}, both, true);
    EXPECT_EQ(s.launch_request, 1);
}

TEST(HomeLogic, BeendenEndsTheLoopWhateverTheState) {
    // With no game built and either busy value, quitting must still clear running and leave no
    // start request behind.
    for (bool busy : {false, true}) {
        HomeState s;
        home_apply(s, {HomeAction::Quit}, games_built(false, false), busy);
        EXPECT_FALSE(s.running);
        EXPECT_EQ(s.launch_request, -1);
    }
}

TEST(HomeLogic, CardStatusLine) {
    const auto games = games_built(true, false);
    EXPECT_EQ(home_card_status(games[0]), "1996 · SLES-04417 · bereit");
    EXPECT_EQ(home_card_status(games[1]), "2000 · SLES-05826 · nicht gebaut (Disc fehlt?)");
}

}  // namespace
}  // namespace kvr
