#pragma once
// Starting a built game: the --autostart queue, the start scheduling at the
// end of a frame, and the blocking run of the game as a child process while
// the launcher window is hidden. The queue and the scheduling are pure so
// that tests drive them without SDL.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"

struct SDL_Window;

namespace kvr {

/// The games named by --autostart, in start order, and how far the queue got.
struct AutostartQueue {
    std::vector<int> order;  // indices into the games vector
    size_t pos = 0;          // next position to start
    int menu_frames = 0;     // frames drawn since the last start (or start-up)

    bool empty() const { return order.empty(); }
    bool pending() const { return pos < order.size(); }
    bool finished() const { return !order.empty() && pos >= order.size(); }
};

/// Builds the queue from the option text. Every comma-separated token (empty
/// ones included, so "kvr1996," yields "kvr1996" and "") that does not name a
/// built game is appended to `unavailable` and skipped.
AutostartQueue autostart_build(const std::string& autostart, const std::vector<GameEntry>& games,
                               std::vector<std::string>& unavailable);

/// Builds the queue, logs "kvr-collection: --autostart %s nicht verfügbar" for
/// every unavailable token, and clears `quit_after_game` when more than one
/// game is queued (the queue decides when the launcher ends).
AutostartQueue autostart_start(const std::string& autostart, const std::vector<GameEntry>& games,
                               bool& quit_after_game);

/// One scheduling step after a frame was presented. Moves the next queued game
/// into `launch_request` once seven frames have passed since the last start,
/// and returns true when the pending request is to be started now: more than
/// six frames presented in all and nothing holds it back (`held_back`: a
/// texture import runs, or a mouse button is still down).
bool schedule_step(AutostartQueue& queue, int& launch_request, int frames, bool held_back);

/// True when a request or a queued game still waits: the frame loop must keep
/// drawing at full rate so that the frame waits pass.
bool schedule_pending(const AutostartQueue& queue, int launch_request);

/// Replaces every "{id}" in `arg` by `id`.
std::string replace_id(const std::string& arg, const std::string& id);

/// The game's arguments: `game_args` with "{id}" replaced in each.
std::vector<std::string> game_arguments(const std::vector<std::string>& game_args, const std::string& id);

/// Whether the launcher ends after a run: --quit-after-game, or the last
/// queued game has been started.
bool stop_after_run(bool quit_after_game, const AutostartQueue& queue);

/// Called around a run with the game's entry. `before` runs just before the
/// process is created, `after` once the run has ended or the start failed.
struct GameRunHooks {
    std::function<void(const GameEntry&)> before;
    std::function<void(const GameEntry&)> after;
};

struct GameRunResult {
    bool started = false;         // the process was created
    int exit_code = -1;           // the game's exit code when it was started
    bool quit_requested = false;  // a quit event arrived while the game ran
    int start_errno = 0;          // why the start failed (ENOENT, EACCES, ENOEXEC; 0: other or started)
    int signal = 0;               // the signal that ended the game, 0 when it ended by itself
};

/// The home screen's line about a run of `game`, empty when there is nothing
/// to say (the game ended with code 0):
///   not started: "<title> ließ sich nicht starten: <reason>." with the reason
///                for ENOENT, EACCES/EPERM and ENOEXEC in plain words, else
///                "<title> ließ sich nicht starten (Grund im Log).";
///   a signal:    "<title> wurde durch Signal <n> beendet.";
///   a code:      "<title> wurde mit Code <n> beendet." (a negative code, a
///                Windows status, in hexadecimal: "Code 0xC0000005").
std::string launch_status_text(const CollectionGame& game, const GameRunResult& run);

/// Runs the game to its end: working folder = entry.dir, standard output and
/// error inherited, the window hidden while it runs (polled every 50 ms; all
/// events meanwhile are dropped, a quit event is remembered), then shown and
/// raised. A failed start is logged and still runs the after hook.
GameRunResult run_game(SDL_Window* window, const GameEntry& entry, const std::vector<std::string>& game_args,
                       const GameRunHooks& hooks);

/// Forgets every key and mouse button ImGui takes as held. Called after a
/// run: what was released while the game ran (or just before the start,
/// before the release was queued) never reached ImGui, which would otherwise
/// take the button as still down and swallow the next click. A click after
/// the run never pairs with one before it into a double click.
void forget_held_input();

}  // namespace kvr
