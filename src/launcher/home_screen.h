#pragma once
// The home screen: the title, one card per game, "Spielen" and "Beenden".
// The state changes only through home_apply (pure, no ImGui); home_draw makes
// the ImGui calls and reports what the user did as events.
#include <functional>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "launcher/game_launch.h"

struct ImFont;

namespace kvr {

struct HomeState {
    int selected = -1;        // selected card (a built game), -1 for none
    int launch_request = -1;  // game to start at the end of the frame, -1 for none
    bool running = true;      // false: the launcher ends after this frame
    std::string status;       // line about the last run (a failed start, an error code); empty for none
};

enum class HomeAction {
    Click,        // a card was clicked
    DoubleClick,  // a card was double-clicked (left button)
    Focus,        // a card has keyboard or gamepad focus
    Activate,     // Return, Space or the gamepad's A on a card
    Play,         // "Spielen"
    Quit,         // "Beenden"
    DismissStatus,  // the status line's "OK"
};

struct HomeEvent {
    HomeAction action;
    int game = -1;  // card index for Click, DoubleClick, Activate and Focus
};

/// Index of the first built game, or -1.
int first_built_game(const std::vector<GameEntry>& games);

/// "Spielen" is enabled: a built game is selected and nothing is busy.
bool home_play_enabled(const HomeState& s, const std::vector<GameEntry>& games, bool busy);

/// Applies one event. Unbuilt cards never take the selection or a start; a
/// double click requests a start even while busy (the start itself waits).
/// Activating the selected card starts it as a double click does; activating
/// another built card selects it.
void home_apply(HomeState& s, const HomeEvent& e, const std::vector<GameEntry>& games, bool busy);

/// After a run of `entry` (started or not): the status line becomes
/// launch_status_text, so a clean end (code 0) clears an earlier line.
void home_after_run(HomeState& s, const GameEntry& entry, const GameRunResult& run);

/// The status line of a card: "year · serial · bereit" or
/// "year · serial · nicht gebaut (Disc fehlt?)". Drawn dim, with "bereit" in green.
std::string home_card_status(const GameEntry& g);

/// What the draw function needs besides the state.
struct HomeView {
    ImFont* heading = nullptr;  // title font (nullptr: the current font)
    float heading_size = 0.0f;
    float scale = 1.0f;         // display scale
    bool busy = false;          // the texture panel's busy condition
};

/// Places where other panels draw into the screen; empty ones are skipped.
struct HomeHooks {
    std::function<void(int)> card_row;     // inside a built card, under its status line
    std::function<void()> after_cards;     // popups, status line, preset row
    std::function<void()> action_row_end;  // after "Beenden"; calls SameLine itself
};

/// Draws the screen into the current ImGui window and returns the user's
/// actions of this frame in the order they happened. The status line, when
/// there is one, stands under the cards, before the texture panel's line.
std::vector<HomeEvent> home_draw(const HomeState& s, const std::vector<GameEntry>& games, const HomeView& view,
                                 const HomeHooks& hooks);

}  // namespace kvr
