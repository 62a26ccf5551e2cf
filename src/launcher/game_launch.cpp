#include "launcher/game_launch.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cerrno>
#include <cstdio>

#include "platform/process_props.h"
#include "platform/start_failure.h"

namespace kvr {

namespace {

constexpr int kFramesBeforeStart = 6;  // a start comes in the seventh frame at the earliest
constexpr Uint32 kPollMs = 50;

// Unknown ids and games that are not built both give -1, so callers cannot tell the two apart.
int built_index(const std::string& id, const std::vector<GameEntry>& games) {
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i].game && id == games[i].game->id && games[i].built()) return static_cast<int>(i);
    return -1;
}

}  // namespace

AutostartQueue autostart_build(const std::string& autostart, const std::vector<GameEntry>& games,
                               std::vector<std::string>& unavailable) {
    AutostartQueue q;
    // Every comma ends a token, the appended one included, so a trailing
    // comma yields one empty token (which names no game).
    const std::string text = autostart + ",";
    size_t start = 0;
    // Tokens are matched exactly, without trimming spaces. With both games built,
    // "kvr2000,kvr1996" gives order {1, 0}; an empty text gives no entry and one empty unavailable
    // token.
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        const std::string token = text.substr(start, comma - start);
        start = comma + 1;
        const int i = built_index(token, games);
        if (i >= 0)
            q.order.push_back(i);
        else
            unavailable.push_back(token);
    }
    return q;
}

AutostartQueue autostart_start(const std::string& autostart, const std::vector<GameEntry>& games,
                               bool& quit_after_game) {
    std::vector<std::string> unavailable;
    AutostartQueue q = autostart_build(autostart, games, unavailable);
    for (const auto& token : unavailable) SDL_Log("kvr-collection: --autostart %s nicht verfügbar", token.c_str());
    // With quit_after_game left on, stop_after_run would return true after the first game and the
    // rest of the queue would never start.
    if (q.order.size() > 1) quit_after_game = false;
    return q;
}

// A queued game moves into launch_request on the seventh call without a waiting request, when
// menu_frames reaches 7. held_back delays only the returned go-ahead, not this count. The request
// is never cleared here: until the caller sets it back to -1, no further entry is taken and the
// result can stay true.
bool schedule_step(AutostartQueue& queue, int& launch_request, int frames, bool held_back) {
    if (launch_request == -1 && queue.pending()) {
        queue.menu_frames += 1;
        if (queue.menu_frames > kFramesBeforeStart) {
            launch_request = queue.order[queue.pos];
            queue.pos += 1;
            queue.menu_frames = 0;
        }
    }
    return launch_request != -1 && frames > kFramesBeforeStart && !held_back;
}

bool schedule_pending(const AutostartQueue& queue, int launch_request) {
    return launch_request != -1 || queue.pending();
}

std::string replace_id(const std::string& arg, const std::string& id) {
    static const std::string placeholder = "{id}";
    std::string out = arg;
    // Go on after the inserted id rather than from the start: with the
    // catalogue's ids both give the same text, and an id that itself
    // contained the placeholder could not loop forever.
    for (size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + id.size()))
        out.replace(at, placeholder.size(), id);
    return out;
}

std::vector<std::string> game_arguments(const std::vector<std::string>& game_args, const std::string& id) {
    std::vector<std::string> out;
    out.reserve(game_args.size());
    for (const auto& a : game_args) out.push_back(replace_id(a, id));
    return out;
}

std::string launch_status_text(const CollectionGame& game, const GameRunResult& run) {
    const std::string title = game.title;
    if (!run.started) {
        switch (run.start_errno) {
        case ENOENT: return title + " ließ sich nicht starten: Programmdatei nicht gefunden.";
        case EACCES:
        case EPERM: return title + " ließ sich nicht starten: keine Berechtigung zum Ausführen.";
        case ENOEXEC: return title + " ließ sich nicht starten: keine ausführbare Datei.";
        default: return title + " ließ sich nicht starten (Grund im Log).";
        }
    }
    if (run.signal > 0) return title + " wurde durch Signal " + std::to_string(run.signal) + " beendet.";
    if (run.exit_code == 0) return {};
    if (run.exit_code > 0) return title + " wurde mit Code " + std::to_string(run.exit_code) + " beendet.";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(run.exit_code));
    return title + " wurde mit Code " + hex + " beendet.";
}

bool stop_after_run(bool quit_after_game, const AutostartQueue& queue) {
    return quit_after_game || queue.finished();
}

GameRunResult run_game(SDL_Window* window, const GameEntry& entry, const std::vector<std::string>& game_args,
                       const GameRunHooks& hooks) {
    GameRunResult r;
    const char* id = entry.game ? entry.game->id : "";
    const std::vector<std::string> args = game_arguments(game_args, id);
    if (hooks.before) hooks.before(entry);

    std::vector<const char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(entry.exe.c_str());
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetStringProperty(props, kProcessWorkingDirectoryProperty, entry.dir.c_str());
    // The game writes into the launcher's own standard output and error.
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_INHERITED);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_INHERITED);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);

    if (!process) {
        // The system's own words stay in the log; the home screen says it in German.
        SDL_Log("kvr-collection: Start von %s fehlgeschlagen: %s", entry.exe.c_str(), SDL_GetError());
        r.start_errno = start_failure_errno(entry.exe);
    } else {
        r.started = true;
        SDL_Log("kvr-collection: %s gestartet", id);
        if (window) SDL_HideWindow(window);
        int code = -1;
        for (;;) {
            if (SDL_WaitProcess(process, false, &code)) break;
            // The launcher draws nothing meanwhile; only a quit is kept.
            SDL_Event ev;
            while (SDL_PollEvent(&ev))
                if (ev.type == SDL_EVENT_QUIT) r.quit_requested = true;
            SDL_Delay(kPollMs);
        }
        SDL_DestroyProcess(process);
        r.exit_code = code;
        r.signal = exit_signal(code);
        SDL_Log("kvr-collection: %s beendet (Exit-Code %d)", id, code);
        if (window) {
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
        }
    }
    if (hooks.after) hooks.after(entry);
    return r;
}

void forget_held_input() {
    ImGuiIO& io = ImGui::GetIO();
    io.ClearInputKeys();
    io.ClearInputMouse();
    // ImGui's clock moves by at most a short frame across the run, so a
    // press after it would pair with the last one before it into a double
    // click: the clicks before the run count as long past.
    for (double& at : io.MouseClickedTime) at = ImGui::GetTime() - 2.0 * io.MouseDoubleClickTime;
}

}  // namespace kvr
