/*
 * Carries the wizard forward frame by frame: it starts the child processes for disc checks, the
 * tool check, the toolchain download and the build, and wizard_update polls them and folds their
 * results into the Wizard's fields. Each process sits in a unique_ptr that stays set until its
 * ending has been taken over, so a non-null pointer means that work is still pending. wizard_goto
 * changes the page, starts what that page needs and puts a build off while a disc is being
 * checked. wizard_shutdown ends the background work, and both wizard_open and the destructor go
 * through it.
 */
#include "wizard/wizard_flow.h"

#include <SDL3/SDL.h>

#include <filesystem>
#include <system_error>

#include "collection/project_layout.h"
#include "platform/dialog_end.h"
#include "platform/paths.h"
#include "setup/disc_precheck.h"
#include "setup/setup_files.h"

namespace kvr {

namespace {

constexpr Uint32 kShutdownPollMs = 10;
// How long the shutdown waits for the callback of a dialog it has ended.
constexpr Uint64 kDialogEndWaitMs = 5000;

// Works for slots 0 and 1 only: 1 - 0 is 1 and 1 - 1 is 0, while any other slot would index
// outside the array.
const CollectionGame& other_game(int slot) { return kGames[static_cast<std::size_t>(1 - slot)]; }

// Gives -1 for an id that is not in kGames, including an empty one, so callers test the result
// before they index with it.
int game_index(const std::string& id) {
    for (std::size_t i = 0; i < kGames.size(); ++i)
        if (id == kGames[i].id) return static_cast<int>(i);
    return -1;
}

void log_page(WizardStep step) { SDL_Log("kvr-collection: Assistent: Seite %s", step_name(step)); }

bool any_check_running(const Wizard& w) {
    for (const auto& s : w.slots)
        if (s.check) return true;
    return false;
}

// Outcome of a run that has ended: its first error, else "Exit N".
std::string run_message(const SetupProcess& p, int code) {
    const std::string e = p.summary().error;
    return e.empty() ? "Exit " + std::to_string(code) : e;
}

// Stops the process and waits for its end before the object goes; a null pointer means nothing to
// end.
void end_process(std::unique_ptr<SetupProcess>& p) {
    if (!p) return;
    p->stop();
    p->wait();
    p.reset();
}

// Ends a dialog that is still open, where the platform can, and waits for its
// callback so that none arrives after the wizard is gone.
void end_open_dialog(Wizard& w) {
    if (!pick_open(w)) return;
    if (end_dialog_processes() == 0) return;
    const Uint64 until = SDL_GetTicks() + kDialogEndWaitMs;
    while (pick_open(w) && SDL_GetTicks() < until) SDL_Delay(kShutdownPollMs);
}

// Step 2 of the update: one slot's running check.
void update_check(Wizard& w, int index) {
    DiscSlot& s = w.slots[static_cast<std::size_t>(index)];
    if (!s.check) return;
    s.check->poll();  // only the outcome counts
    if (s.check->running()) return;
    s.check->wait();
    // A last poll after the end picks up output that came in since the first one, before the
    // summary is read and the process is dropped.
    s.check->poll();
    const int code = s.check->exit_code();
    const int pass = s.pass;
    if (pass == 1 && code != 0) s.message = run_message(*s.check, code);
    s.check.reset();
    if (pass == 1) {
        s.first_exit = code;
        // Exit 3 leads to a second run against the other game. For slot 0 that is: first_exit
        // becomes 3, pass 2 checks the same image against kGames[1], and its exit code then goes
        // into classify_disc together with the 3. Any other code settles the slot at once, with -1
        // standing for "no second run".
        if (code == 3) {
            start_verify(w, index, 2);
        } else {
            s.status = classify_disc(true, code, -1);
            s.pass = 0;
        }
    } else {
        s.status = classify_disc(true, s.first_exit, code);
        s.pass = 0;
    }
    // pass is 0 once the slot is settled, also when the second run could not be started; while
    // pass 2 runs it is 2 and nothing is logged yet.
    if (s.pass == 0)
        SDL_Log("kvr-collection: Assistent: Disc %s: %s", kGames[static_cast<std::size_t>(index)].id,
                disc_status_text(s.status, kGames[static_cast<std::size_t>(index)], &other_game(index)).c_str());
}

// Feeds the build's events to handle_build_event until the process ends, then polls once more so
// that its last lines are not lost. Exit code and error are copied out before the reset destroys
// them. Only exit 0 moves on to the Done page; any other code leaves the step as it is, with the
// outcome in build_exit and build_error.
void update_build(Wizard& w) {
    if (!w.build) return;
    for (const SetupEvent& e : w.build->poll()) handle_build_event(w, e);
    if (w.build->running()) {
        w.build->tick();
        return;
    }
    w.build->wait();
    for (const SetupEvent& e : w.build->poll()) handle_build_event(w, e);
    w.build_exit = w.build->exit_code();
    w.build_error = w.build->summary().error;
    w.build.reset();
    w.build_finished = true;
    SDL_Log("kvr-collection: Assistent: Bauen beendet (Exit %d)", w.build_exit);
    if (w.build_exit == 0) {
        w.step = WizardStep::Done;
        log_page(w.step);
    }
}

}  // namespace

// Until the first probe of the project folder has run, the folder counts as writable, so the rules
// do not report a fault nobody has looked for.
Wizard::Wizard() : python_fetch(fetch_python) { root_check.writable = true; }

Wizard::~Wizard() { wizard_shutdown(*this); }

const char* step_name(WizardStep step) {
    switch (step) {
        case WizardStep::Welcome: return "Willkommen";
        case WizardStep::Tools: return "Werkzeuge";
        case WizardStep::Discs: return "Discs";
        case WizardStep::Build: return "Bauen";
        case WizardStep::Done: return "Fertig";
    }
    return "";
}

void wizard_open(Wizard& w, const WizardContext& context, bool reuse_discs) {
    // The wizard can be opened again, so work left from the last time ends before the fields it
    // writes to are reset.
    wizard_shutdown(w);
    w.root = context.root;
    w.exe = context.exe;
    w.window = context.window;
    w.scale = context.scale > 0.0f ? context.scale : 1.0f;
    w.active = true;
    w.step = WizardStep::Welcome;
    w.pending_step = -1;
    w.migrate_message.clear();
    w.shortcut_message.clear();
    w.bios_message.clear();
    w.browser = BrowserState{};
    w.browser_target = kPickNone;
    w.scan_error.clear();
    w.report.clear();
    w.report_path.clear();
    w.report_error.clear();
    {
        // Dialog callbacks may run on another thread, hence the lock around this field.
        std::lock_guard<std::mutex> lock(w.pick_mutex);
        w.pick_failed = kPickNone;
    }
    // Python has to be looked up before the slots are filled: set_disc marks an image as failed
    // when w.python is empty.
    w.python = w.root.empty() ? std::vector<std::string>{} : find_python(w.root);
    // Without reuse_discs the path is empty, and set_disc then clears whatever the slot held
    // before.
    for (std::size_t i = 0; i < kGames.size(); ++i) {
        const std::string path =
            reuse_discs && !w.root.empty()
                ? read_disc_cfg(w.root + "/" + layout::kPlayGames + "/" + kGames[i].id)
                : std::string();
        set_disc(w, static_cast<int>(i), path);
    }
    w.build_finished = false;
    w.build_exit = -1;
    if (reuse_discs) {
        w.step = WizardStep::Tools;
        w.pending_step = -1;
        log_page(w.step);
        start_tools_check(w);
    }
}

void wizard_goto(Wizard& w, WizardStep step) {
    if (step == WizardStep::Build) {
        // A build asked for during a disc check is only noted in pending_step. wizard_update calls
        // this method again every frame, and the first call that finds no check running starts the
        // build, so start_build sees settled slots.
        if (any_check_running(w)) {
            w.step = WizardStep::Discs;
            w.pending_step = static_cast<int>(WizardStep::Build);
            // The disc page shows the folder rules while it waits: without a
            // probe of its own it would report 0 bytes free until the next one.
            probe_root(w.root, w.probe_free, w.probe_writable);
            refresh_root_check(w);
            return;
        }
        w.step = WizardStep::Build;
        w.pending_step = -1;
        log_page(w.step);
        start_build(w);
        return;
    }
    w.step = step;
    w.pending_step = -1;
    log_page(step);
    if (step == WizardStep::Tools) {
        start_tools_check(w);
    } else if (step == WizardStep::Discs) {
        // Failed images get another try on entering the disc page. An image that failed in
        // wizard_open because Python was missing is thus checked here once the tools page has
        // brought Python in.
        for (std::size_t i = 0; i < w.slots.size(); ++i) {
            const DiscSlot& s = w.slots[i];
            if (s.status == DiscStatus::CheckFailed && !s.path.empty()) {
                // set_disc takes a reference and overwrites the slot's path, so it is given a copy
                // and not the field itself.
                const std::string path = s.path;
                set_disc(w, static_cast<int>(i), path);
            }
        }
        probe_root(w.root, w.probe_free, w.probe_writable);
        refresh_root_check(w);
    }
}

// Counts background work only; an open dialog or the built-in browser does not make the wizard
// busy.
bool wizard_busy(Wizard& w) {
    bool hashing = false;
    for (const DiscDigest& d : w.digests) hashing = hashing || d.running();
    return any_check_running(w) || w.tools_check || w.toolchain_fetch || w.build || w.python_fetch.running() ||
           w.scan.running || hashing;
}

// The dialog comes first because its callback writes into the wizard. The Python download is only
// asked to cancel, so it is polled until it has ended, whereas end_process itself waits for the
// toolchain download and the build. Calling this with nothing running is fine: the pointers are
// null and the loops end at once.
void wizard_shutdown(Wizard& w) {
    end_open_dialog(w);
    for (auto& s : w.slots) s.check.reset();
    disc_scan_stop(w.scan);
    for (DiscDigest& d : w.digests) d.cancel();
    w.tools_check.reset();
    w.python_fetch.cancel();
    while (w.python_fetch.running() && !w.python_fetch.poll()) SDL_Delay(kShutdownPollMs);
    end_process(w.toolchain_fetch);
    end_process(w.build);
}

void set_disc(Wizard& w, int slot, const std::string& path) {
    DiscSlot& s = w.slots[static_cast<std::size_t>(slot)];
    // The running check belongs to the old image; it goes first so that its result cannot be
    // booked on the new one.
    s.check.reset();
    // Compared before s.path is overwritten: setting the same path again keeps its digest. The
    // stored path may be the cue sheet, so picking the .bin beside it again counts as a change.
    if (s.path != path) w.digests[static_cast<std::size_t>(slot)].cancel();
    s.path = path;
    s.accept = false;
    s.pass = 0;
    s.first_exit = -1;
    s.message.clear();
    s.precheck.clear();
    s.precheck_stops = false;
    s.digest_text.clear();
    DiscPrecheck pre;
    if (!path.empty() && path_is_file(path)) {
        // The faults users hit most get their reason before any check; a
        // .bin with its cue sheet beside it goes on as the sheet.
        pre = disc_precheck(path);
        s.precheck = pre.text;
        s.precheck_stops = precheck_rejects(pre.verdict);
        if (pre.verdict == PrecheckVerdict::UseCue) s.path = pre.path;
    }
    // The order of these cases matters: the first that applies decides, and only an image that
    // passes them all starts a check.
    if (path.empty()) {
        s.status = DiscStatus::None;
    } else if (!path_is_file(path)) {
        s.status = DiscStatus::NotFound;
    } else if (s.precheck_stops) {
        s.status = DiscStatus::CheckFailed;
        SDL_Log("kvr-collection: Assistent: Disc %s: %s", kGames[static_cast<std::size_t>(slot)].id,
                s.precheck.c_str());
    } else if (disc_check_deferred(s.path)) {
        // Tested before Python is, so a deferred image gets this status even when Python is
        // missing.
        s.status = DiscStatus::Deferred;
    } else if (w.python.empty()) {
        s.status = DiscStatus::CheckFailed;
        s.message = "Python nicht gefunden";
    } else {
        s.status = DiscStatus::Checking;
        start_verify(w, slot, 1);
    }
}

// Needs a Python command and a settled s.path. On success the slot keeps the process and the pass
// number; if the start fails, the slot ends as CheckFailed with pass 0, which update_check reads
// as settled.
void start_verify(Wizard& w, int slot, int pass) {
    DiscSlot& s = w.slots[static_cast<std::size_t>(slot)];
    s.check = std::make_unique<SetupProcess>();
    const CollectionGame& game = pass == 1 ? kGames[static_cast<std::size_t>(slot)] : other_game(slot);
    if (s.check->start(verify_disc_cmd(w.python, w.root, game.id, s.path, false), w.root, "", false)) {
        s.pass = pass;
        return;
    }
    // The text lives in the process object, so it is copied before the reset.
    s.message = s.check->error;
    s.check.reset();
    s.pass = 0;
    s.status = DiscStatus::CheckFailed;
}

void start_tools_check(Wizard& w) {
    // Without Python the results of an earlier check stay as they are.
    if (w.python.empty()) return;
    w.tool_events.clear();
    w.tools_done = false;
    w.tools_exit = -1;
    w.tools_error.clear();
    w.tools_check = std::make_unique<SetupProcess>();
    // If the start fails, tools_done stays false and tools_exit stays -1, which sets this case
    // apart from a check that ran and ended.
    if (!w.tools_check->start(tools_check_cmd(w.python, w.root), w.root, "", false)) {
        SDL_Log("kvr-collection: Assistent: %s", w.tools_check->error.c_str());
        w.tools_check.reset();
    }
}

void update_tools(Wizard& w) {
    if (w.tools_check) {
        for (SetupEvent& e : w.tools_check->poll())
            if (e.kind == EventKind::missing) w.tool_events.push_back(std::move(e));
        if (!w.tools_check->running()) {
            w.tools_check->wait();
            for (SetupEvent& e : w.tools_check->poll())
                if (e.kind == EventKind::missing) w.tool_events.push_back(std::move(e));
            w.tools_exit = w.tools_check->exit_code();
            if (tools_check_failed(w.tools_exit, w.tool_events)) {
                const std::string e = w.tools_check->summary().error;
                w.tools_error = e.empty() ? "keine Ausgabe" : e;
            }
            w.tools_check.reset();
            w.tools_done = true;
            SDL_Log("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit %d)", w.tools_exit);
            // The space needed depends on whether the toolchain is missing, which is known only
            // now that the events are in; so the folder is probed and judged again.
            probe_root(w.root, w.probe_free, w.probe_writable);
            refresh_root_check(w);
        }
    }
    if (w.toolchain_fetch) {
        // Only the latest progress values are kept. It is used before and after the wait, so the
        // final numbers arrive too.
        auto take = [&w](const std::vector<SetupEvent>& events) {
            for (const SetupEvent& e : events) {
                if (e.kind != EventKind::progress) continue;
                w.fetch_done = e.done;
                w.fetch_total = e.total;
            }
        };
        take(w.toolchain_fetch->poll());
        if (!w.toolchain_fetch->running()) {
            w.toolchain_fetch->wait();
            take(w.toolchain_fetch->poll());
            const int code = w.toolchain_fetch->exit_code();
            if (code == 0) {
                w.fetch_error.clear();
                w.toolchain_fetch.reset();
                // The finished download is confirmed by a new tool check, which clears the old
                // list of missing items. The block above has already run, so its first poll comes
                // with the next update.
                start_tools_check(w);
            } else {
                const std::string e = w.toolchain_fetch->summary().error;
                w.fetch_error = e.empty() ? "Download fehlgeschlagen (Exit " + std::to_string(code) + ")" : e;
                w.toolchain_fetch.reset();
            }
        }
    }
}

void start_toolchain_fetch(Wizard& w) {
    w.fetch_error.clear();
    w.fetch_done = 0;
    w.fetch_total = 0;
    w.toolchain_fetch = std::make_unique<SetupProcess>();
    if (!w.toolchain_fetch->start(fetch_toolchain_cmd(w.python, w.root), w.root, "", false)) {
        w.fetch_error = w.toolchain_fetch->error;
        w.toolchain_fetch.reset();
    }
}

void start_build(Wizard& w) {
    BuildRequest r;
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
        const DiscSlot& s = w.slots[i];
        if (!slot_buildable(s)) continue;
        r.discs[kGames[i].id] = s.path;
        // The flag holds for the whole run, not for one disc: with slot 0 recognised and slot 1 an
        // accepted unknown image, the build skips the hash check for both.
        if (s.status == DiscStatus::UnknownImage) r.skip_hash_check = true;
    }
    r.bios = w.bios;
    r.build_type = w.build_type_index == 1 ? "dev" : "release";
    r.jobs = w.jobs;

    for (auto& p : w.progress) p = GameProgress{};
    w.log.clear();
    w.build_finished = false;
    w.build_cancelled = false;
    w.build_exit = -1;
    w.build_error.clear();

    std::error_code ec;
    // With ec passed in, a failure does not throw; the build is started in either case.
    std::filesystem::create_directories(fs_path(w.root + "/" + layout::kPlay), ec);

    w.build = std::make_unique<SetupProcess>();
    if (!w.build->start(build_cmd(w.python, w.root, r), w.root, w.root + "/" + layout::kSetupLog, true)) {
        w.build_error = w.build->error;
        w.build.reset();
        // A build that could not start is recorded as one that ended with exit 1, so the same
        // fields tell of both kinds of failure.
        w.build_finished = true;
        w.build_exit = 1;
    }
}

void cancel_build(Wizard& w) {
    if (!w.build) return;
    w.build_cancelled = true;
    // Only asks for the stop. w.build stays set until update_build sees the process end and takes
    // over its exit code.
    w.build->stop();
}

void refresh_root_check(Wizard& w) {
    const int games = buildable_count(w);
    // With no buildable slot the space is still judged for one game. The probe values are those of
    // the last probe_root, so a caller who needs current ones probes first.
    w.root_check = check_root(w.root, true, games < 1 ? 1 : games, toolchain_missing(w), w.probe_free,
                              w.probe_writable);
}

void push_log(Wizard& w, const std::string& line) {
    w.log.push_back(line);
    while (w.log.size() > kMaxLogLines) w.log.pop_front();
}

void handle_build_event(Wizard& w, const SetupEvent& e) {
    const int g = game_index(e.game);
    switch (e.kind) {
        case EventKind::phase:
            // A phase event for one game closes the install of the others: if game 0 is at
            // "install" and game 1 reports a phase, game 0 becomes "done" and game 1 starts its
            // new phase at 0 of 0. With an unknown game g is -1, and every game at "install" is
            // closed.
            for (std::size_t i = 0; i < w.progress.size(); ++i)
                if (static_cast<int>(i) != g && w.progress[i].phase == "install") w.progress[i].phase = "done";
            if (g >= 0) w.progress[static_cast<std::size_t>(g)] = GameProgress{e.phase, 0, 0};
            push_log(w, "== " + e.game + ": " + e.phase);
            break;
        case EventKind::progress:
            if (g >= 0) {
                w.progress[static_cast<std::size_t>(g)].done = e.done;
                w.progress[static_cast<std::size_t>(g)].total = e.total;
            }
            break;
        case EventKind::log:
        case EventKind::error:
        case EventKind::text:
            push_log(w, e.message);
            break;
        case EventKind::result:
            // The last game has no later phase event to close it, so the result's list marks it
            // done.
            for (const std::string& id : e.games) {
                const int r = game_index(id);
                if (r >= 0) w.progress[static_cast<std::size_t>(r)].phase = "done";
            }
            break;
        default:
            break;
    }
}

void find_python_again(Wizard& w) {
    if (w.root.empty()) return;
    w.python = find_python(w.root);
    start_tools_check(w);
}

void wizard_update(Wizard& w) {
    take_pick(w);
    for (int i = 0; i < static_cast<int>(w.slots.size()); ++i) update_check(w, i);
    // Runs after the disc checks, so a waiting build starts in the same frame in which the last
    // check ends.
    if (w.pending_step >= 0) wizard_goto(w, static_cast<WizardStep>(w.pending_step));
    if (w.python_fetch.poll() && w.python_fetch.ok) {
        w.python = find_python(w.root);
        start_tools_check(w);
    }
    update_tools(w);
    update_build(w);
    update_scan(w);
    update_digests(w);
    if (w.toolchain_fetch) w.toolchain_fetch->tick();
    // A check or an accepted image can change the number of buildable slots at any time, and with
    // it the space needed.
    if (w.step == WizardStep::Discs) refresh_root_check(w);
}

}  // namespace kvr
