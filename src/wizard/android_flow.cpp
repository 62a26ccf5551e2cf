/*
 * Runs the Android build script's commands as child processes and turns their events into wizard
 * state, one frame at a time. Each start function clears the fields its run will fill and puts a
 * process into a slot; frame_update drains the filled slots, and the end of a run empties its slot
 * and may start the next. A tool check can thus lead to a licence request, and a download queue
 * runs step by step until it ends in a new check. android_open has to come first, because it sets
 * the root and python that every start needs.
 */
#include "wizard/android_flow.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <system_error>

#include "collection/game_catalogue.h"
#include "collection/project_layout.h"
#include "platform/paths.h"
#include "setup/setup_files.h"
#include "setup/setup_logic.h"

namespace kvr {

namespace {

using ProcSlot = std::unique_ptr<SetupProcess> AndroidWizard::*;

// The six slots in the order they are shut down.
constexpr ProcSlot kSlots[] = {&AndroidWizard::check_proc, &AndroidWizard::license_proc,
                               &AndroidWizard::fetch_proc, &AndroidWizard::build_proc,
                               &AndroidWizard::devices_proc, &AndroidWizard::install_proc};

// The step's number indexes kStepNames directly, so a new AndroidStep needs a name at the same
// position; Phone = 2 gives "Aufs Handy".
void log_step(AndroidStep step) {
    SDL_Log("kvr-collection: Android: Seite %s", android_flow::kStepNames[static_cast<int>(step)]);
}

std::string path_of(const std::string& root, const char* rel) { return root + "/" + rel; }

// The first error message of a run, or `fallback`.
std::string first_error(const SetupProcess& p, const std::string& fallback = {}) {
    // An empty message counts as none, so a run that failed without a word still gets the
    // fallback; with the default fallback the result can stay empty.
    std::string e = p.summary().error;
    return e.empty() ? fallback : e;
}

// Cuts from the end: "a.iso \r" loses the "\r", then the space. A string of nothing but these
// becomes empty, and the empty() test keeps back() from being called on it.
std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// Hands the run's new events over; once it has ended, waits for its reader
// and hands over the last ones. True when the run is over.
template <typename F>
bool take_events(SetupProcess& p, F&& on_event) {
    for (const auto& e : p.poll()) on_event(e);
    // A live run returns here, so wait() is reached only after the run has ended and does not hold
    // up the frame for it.
    if (p.running()) return false;
    p.wait();
    // Events that came in between the first poll and the end of the run are taken here; callers
    // empty the slot right afterwards, so they would be lost otherwise.
    for (const auto& e : p.poll()) on_event(e);
    return true;
}

bool event_is(const SetupEvent& e, const char* name) { return e.event == name; }

// The pointer leads into w.games and is good only until load_games rebuilds that vector. An id
// that is not listed gives null, which callers have to test.
AndroidGame* game_by_id(AndroidWizard& w, const std::string& id) {
    for (auto& g : w.games)
        if (g.id == id) return &g;
    return nullptr;
}

}  // namespace

namespace android_flow {

std::unique_ptr<SetupProcess> start(const AndroidWizard& wizard, const std::vector<std::string>& args,
                                    const std::string& log, bool keep_input) {
    // Without an interpreter the command would start the script itself as a
    // program; that is a start failure, not a run.
    if (wizard.python.empty()) return nullptr;
    auto p = std::make_unique<SetupProcess>();
    if (!p->start(android_cmd(wizard.python, wizard.root, args), wizard.root, log, keep_input)) {
        // The reason is logged here because p goes away with this return; callers see only null
        // and show kStartFailed.
        SDL_Log("kvr-collection: Android: %s", p->error.c_str());
        return nullptr;
    }
    return p;
}

// Builds the list anew, so phases and progress of an earlier build are gone after a call.
void load_games(AndroidWizard& wizard) {
    wizard.games.clear();
    for (const auto& row : kGames) {
        const std::string dir = wizard.root + "/" + layout::kPlayGames + "/" + row.id;
        // Without a disc.cfg a game is left out altogether; with one that is empty or names no
        // existing file it is listed with has_disc false.
        if (!path_is_file(dir + "/" + layout::kDiscCfg)) continue;
        AndroidGame g;
        g.id = row.id;
        g.title = row.title;
        g.disc = trim_end(read_disc_cfg(dir));
        g.has_disc = !g.disc.empty() && path_is_file(g.disc);
        wizard.games.push_back(std::move(g));
    }
    bool writable = false;
    probe_root(wizard.root, wizard.free_bytes, writable);
}

void start_check(AndroidWizard& wizard) {
    // The events of a run are appended to this list, so entries of the previous check would show
    // up twice if they stayed.
    wizard.missing.clear();
    wizard.check_error.clear();
    wizard.check_done = false;
    wizard.check_exit = -1;
    // The SDK line shows what the last check reported, not an earlier one.
    wizard.sdk_path.clear();
    wizard.check_proc = start(wizard, {"check"}, "", false);
    if (!wizard.check_proc) wizard.check_error = kStartFailed;
}

bool is_missing(const AndroidWizard& wizard, const char* id) {
    for (const auto& m : wizard.missing)
        if (m.id == id) return true;
    return false;
}

// With all three items missing, the queue becomes accept-license, fetch android, fetch sdl3. The
// licence goes first, and a step that fails drops those behind it.
void queue_downloads(AndroidWizard& wizard) {
    wizard.fetch_error.clear();
    wizard.fetch_cancelled = false;
    wizard.fetch_queue.clear();
    // The licence is accepted by its SHA-1, so the text accepted is exactly
    // the text shown; without one nothing may be fetched yet.
    if (is_missing(wizard, "android-license")) {
        if (wizard.license_sha1.empty()) return;
        wizard.fetch_queue.push_back({"accept-license", "--sha1", wizard.license_sha1});
    }
    if (is_missing(wizard, "android-sdk")) wizard.fetch_queue.push_back({"fetch", "android"});
    if (is_missing(wizard, "sdl3-source")) wizard.fetch_queue.push_back({"fetch", "sdl3"});
}

void start_downloads(AndroidWizard& wizard) {
    queue_downloads(wizard);
    // A licence without its SHA-1 left the queue empty: that starts a new
    // check instead of any download.
    start_next_fetch(wizard);
}

void start_next_fetch(AndroidWizard& wizard) {
    if (wizard.fetch_queue.empty()) {
        start_check(wizard);
        return;
    }
    // Copied before the pop destroys the entry, and kept in the wizard because update_tools looks
    // up which step failed after the run has ended.
    wizard.fetch_args = wizard.fetch_queue.front();
    wizard.fetch_queue.pop_front();
    wizard.fetch_label.clear();
    wizard.fetch_done = 0;
    wizard.fetch_total = 0;
    wizard.fetch_proc = start(wizard, wizard.fetch_args, "", false);
    if (!wizard.fetch_proc) {
        wizard.fetch_error = kStartFailed;
        // Ends the chain: the remaining steps are dropped, and no new check is started from here.
        wizard.fetch_queue.clear();
    }
}

void cancel_downloads(AndroidWizard& wizard) {
    if (!wizard.fetch_proc) return;
    // Emptied along with the stop, because a run that still manages to end with exit code 0 would
    // otherwise start the next step.
    wizard.fetch_queue.clear();
    wizard.fetch_cancelled = true;
    // Only requests the end. The slot stays filled until update_tools sees the run finish, and
    // that is where fetch_cancelled is read.
    wizard.fetch_proc->stop();
}

void start_build(AndroidWizard& wizard) {
    std::vector<std::string> args{"build"};
    if (wizard.skip_hash_check) args.emplace_back("--skip-hash-check");
    for (auto& g : wizard.games) {
        g.phase.clear();
        g.done = 0;
        g.total = 0;
    }
    wizard.log.clear();
    // -1 stands for "no outcome yet" while the build runs.
    wizard.build_exit = -1;
    wizard.build_finished = false;
    wizard.build_cancelled = false;
    wizard.build_error.clear();
    std::error_code ec;
    std::filesystem::create_directories(fs_path(path_of(wizard.root, layout::kAndroidOut)), ec);
    // The input stays open so that a stop closes it first and the script can
    // end by itself before it is killed.
    wizard.build_proc = start(wizard, args, path_of(wizard.root, layout::kAndroidBuildLog), true);
    if (!wizard.build_proc) {
        wizard.build_error = kStartFailed;
        wizard.build_finished = true;
        // A build that never started has to read as finished and failed, hence 1 and not the -1
        // set above.
        wizard.build_exit = 1;
    }
}

void retry_build_without_hash_check(AndroidWizard& wizard) {
    // The flag stays set for later builds too, until android_open resets the wizard.
    wizard.skip_hash_check = true;
    start_build(wizard);
}

void cancel_build(AndroidWizard& wizard) {
    if (!wizard.build_proc) return;
    wizard.build_cancelled = true;
    wizard.build_proc->stop();
}

void start_devices(AndroidWizard& wizard) {
    wizard.device_events.clear();
    wizard.device_hint.clear();
    wizard.devices_error.clear();
    // The result of an earlier installation does not belong to the new device list.
    wizard.install_message.clear();
    wizard.devices_done = false;
    wizard.devices_proc = start(wizard, {"devices"}, "", false);
    if (!wizard.devices_proc) {
        wizard.devices_error = kStartFailed;
        wizard.devices_done = true;
    }
}

void start_install(AndroidWizard& wizard, const std::string& serial) {
    wizard.install_message.clear();
    wizard.install_proc = start(wizard, {"install", "--serial", serial}, "", false);
    if (!wizard.install_proc) {
        // A start clears the message but not this flag, so during a run it still holds the
        // previous result. It counts only together with a non-empty install_message.
        wizard.install_ok = false;
        wizard.install_message = kStartFailed;
    }
}

void push_log(AndroidWizard& wizard, const std::string& line) {
    // With 500 lines held, the 501st pushes out the oldest.
    wizard.log.push_back(line);
    while (wizard.log.size() > kAndroidLogLines) wizard.log.pop_front();
}

// The order of the sections matters: a licence request started by a finished check is already
// polled in the same frame, while a check started by the download section is first polled in the
// next one.
void update_tools(AndroidWizard& w, const FlowObserver& observer) {
    // 1. tool check
    if (w.check_proc) {
        const bool ended = take_events(*w.check_proc, [&](const SetupEvent& e) {
            if (e.kind == EventKind::missing) w.missing.push_back(e);
            else if (event_is(e, "sdk")) w.sdk_path = e.path;
        });
        if (ended) {
            w.check_exit = w.check_proc->exit_code();
            if (tools_check_failed(w.check_exit, w.missing))
                w.check_error = first_error(*w.check_proc, "Prüfung ohne Ergebnis");
            // No "sdk" event leaves the path empty, which counts as the project's own SDK. The
            // comparison is textual, so the reported path must be spelled exactly like root + "/"
            // + kToolsAndroid.
            w.sdk_private = w.sdk_path.empty() || w.sdk_path == path_of(w.root, layout::kToolsAndroid);
            // Exit code and error message come from the process, so both are read before the slot
            // is emptied.
            w.check_proc.reset();
            w.check_done = true;
            // The text is requested once and kept over later checks, until a failed accept-license
            // clears it.
            if (is_missing(w, "android-license") && w.license_text.empty() && !w.license_proc) {
                w.license_error.clear();
                w.license_proc = start(w, {"license"}, "", false);
                if (!w.license_proc) w.license_error = kStartFailed;
            }
        }
    }
    // 2. licence request
    if (w.license_proc) {
        const bool ended = take_events(*w.license_proc, [&](const SetupEvent& e) {
            if (event_is(e, "license")) {
                // Text and SHA-1 are taken from the same event, so they remain a matching pair.
                w.license_text = e.message;
                w.license_sha1 = e.sha1;
            }
        });
        if (ended) {
            if (w.license_proc->exit_code() != 0) w.license_error = first_error(*w.license_proc);
            w.license_proc.reset();
        }
    }
    // 3. download step
    if (w.fetch_proc) {
        const bool ended = take_events(*w.fetch_proc, [&](const SetupEvent& e) {
            if (observer.fetch) observer.fetch(e);
            if (e.kind == EventKind::progress) {
                w.fetch_label = e.id;
                w.fetch_done = e.done;
                w.fetch_total = e.total;
            }
        });
        if (ended) {
            const int code = w.fetch_proc->exit_code();
            if (code == 0) {
                // Emptied before the next step: with an empty queue only a check starts, and the
                // finished run would stay here and end again every frame. Emptied afterwards, it
                // would destroy the newly started step.
                w.fetch_proc.reset();
                start_next_fetch(w);
            } else {
                // A stopped run may also end with a non-zero code; that was the user's wish and is
                // not shown as an error.
                if (w.fetch_cancelled)
                    w.fetch_error.clear();
                else
                    w.fetch_error =
                        first_error(*w.fetch_proc, "Download fehlgeschlagen (Exit " + std::to_string(code) + ")");
                w.fetch_queue.clear();
                w.fetch_proc.reset();
                // The script refuses a SHA-1 whose text has changed since it
                // was shown; the next check then loads the text anew instead
                // of offering the stale one for ever.
                if (!w.fetch_args.empty() && w.fetch_args.front() == "accept-license") {
                    w.license_text.clear();
                    w.license_sha1.clear();
                }
                // Finds out what is still missing after the steps that did succeed. start_check
                // leaves fetch_error alone, so the message outlives the new check.
                start_check(w);
            }
        }
    }
}

// Events are matched by name before kind, so "apk" and "skip" are recognised whatever kind they
// carry. When game B reports a phase, a game A in the middle of one becomes "done", while a game
// whose phase is still "" has not begun and keeps it.
void update_build(AndroidWizard& w, const FlowObserver& observer) {
    if (!w.build_proc) return;
    const bool ended = take_events(*w.build_proc, [&](const SetupEvent& e) {
        if (observer.build) observer.build(e);
        AndroidGame* g = game_by_id(w, e.game);
        if (event_is(e, "apk")) {
            w.apk_path = e.path;
        } else if (event_is(e, "skip")) {
            push_log(w, "== " + e.game + ": übersprungen (" + e.reason + ")");
        } else if (e.kind == EventKind::phase) {
            // A new phase of one game means the others' phases have ended.
            for (auto& other : w.games)
                if (&other != g && !other.phase.empty() && other.phase != "done") other.phase = "done";
            if (g) {
                g->phase = e.phase;
                // Progress counts within one phase, so the old numbers would be wrong for the new
                // one; a total of 0 means unknown.
                g->done = 0;
                g->total = 0;
            }
            push_log(w, "== " + e.game + ": " + e.phase);
        } else if (e.kind == EventKind::progress) {
            if (g) {
                g->done = e.done;
                g->total = e.total;
            }
        } else if (e.kind == EventKind::log || e.kind == EventKind::error || e.kind == EventKind::text) {
            push_log(w, e.message);
        }
    });
    if (!ended) return;
    w.build_exit = w.build_proc->exit_code();
    w.build_error = first_error(*w.build_proc);
    w.build_proc.reset();
    w.build_finished = true;
    if (w.build_exit == 0) {
        // The last game built gets no later phase event from another game to close it, so its
        // phase is closed here.
        for (auto& g : w.games)
            if (g.has_disc) g.phase = "done";
        w.step = AndroidStep::Phone;
        log_step(w.step);
    }
}

void frame_update(AndroidWizard& w, const FlowObserver& observer) {
    update_tools(w, observer);
    update_build(w, observer);
    // device search
    if (w.devices_proc) {
        const bool ended = take_events(*w.devices_proc, [&](const SetupEvent& e) {
            if (event_is(e, "device")) w.device_events.push_back(e);
            else if (event_is(e, "hint")) w.device_hint = e.message;
        });
        if (ended) {
            if (w.devices_proc->exit_code() != 0) w.devices_error = first_error(*w.devices_proc);
            w.devices_proc.reset();
            w.devices_done = true;
        }
    }
    // installation
    if (w.install_proc && take_events(*w.install_proc, [](const SetupEvent&) {})) {
        // The installation's events are not used, but taking them is how its end is noticed; the
        // exit code alone decides the result.
        w.install_ok = w.install_proc->exit_code() == 0;
        w.install_message = w.install_ok ? "Installiert. Die App heißt „KVR Collection“."
                                         : first_error(*w.install_proc, "Installation fehlgeschlagen");
        w.install_proc.reset();
    }
    // Only these two runs can be stopped while the wizard goes on; the other slots are stopped in
    // android_shutdown, which waits for them itself.
    if (w.fetch_proc) w.fetch_proc->tick();
    if (w.build_proc) w.build_proc->tick();
}

std::string apk_file(const AndroidWizard& wizard) {
    // Set only by an "apk" event. Before a build in this session the default path is returned,
    // without testing that a file exists there.
    if (!wizard.apk_path.empty()) return wizard.apk_path;
    return wizard.root + "/" + layout::kAndroidOut + "/" + layout::kApkName;
}

}  // namespace android_flow

void android_open(AndroidWizard& wizard, const WizardContext& context) {
    // Must precede the reset below, which would otherwise destroy running processes without the
    // stop request and the wait.
    android_shutdown(wizard);
    wizard = AndroidWizard{};
    wizard.root = context.root;
    wizard.exe = context.exe;
    wizard.window = context.window;
    wizard.scale = context.scale;
    if (wizard.root.empty()) return;  // no project folder: nothing to build from
    wizard.python = find_python(wizard.root);
    android_flow::load_games(wizard);
    // Stays inactive here, but root, python and games keep what was found.
    if (wizard.python.empty() || wizard.games.empty()) return;
    wizard.active = true;
    wizard.step = AndroidStep::Tools;
    log_step(wizard.step);
    android_flow::start_check(wizard);
}

void android_goto(AndroidWizard& wizard, AndroidStep step) {
    wizard.step = step;
    log_step(step);
    // Each visit checks afresh, since tools and disc.cfg files may have changed meanwhile. Phone
    // starts nothing here; the device search is a separate call.
    if (step == AndroidStep::Tools) android_flow::start_check(wizard);
    else if (step == AndroidStep::Build) android_flow::load_games(wizard);
}

void android_shutdown(AndroidWizard& wizard) {
    // All are asked to stop first, so that their grace times run side by side.
    for (ProcSlot slot : kSlots)
        if (auto& p = wizard.*slot) p->stop();
    for (ProcSlot slot : kSlots) {
        if (auto& p = wizard.*slot) {
            p->wait();
            // The empty slot is what makes android_busy false and a second shutdown harmless.
            p.reset();
        }
    }
}

// A run that has already ended still counts until a frame update or a shutdown empties its slot.
bool android_busy(const AndroidWizard& wizard) {
    for (ProcSlot slot : kSlots)
        if (wizard.*slot) return true;
    return false;
}

}  // namespace kvr
