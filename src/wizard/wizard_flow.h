#pragma once
// The wizard's operations below its public interface: what the pages and the
// per-frame update share. No ImGui here; tests drive these without a window.
#include <string>

#include "platform/os.h"
#include "wizard/wizard.h"

namespace kvr {

/// The tools page offers the embeddable Python download, which exists for
/// Windows only; elsewhere it tells how to install the system's python3.
inline constexpr bool kPythonDownloadable = kIsWindows;

// ---------------------------------------------------------------------------
// Flow (wizard_flow.cpp)

/// Sets a slot's image: stops its check, then None / NotFound / Deferred /
/// CheckFailed ("Python nicht gefunden") or Checking with pass 1 started.
void set_disc(Wizard& w, int slot, const std::string& path);
/// Starts the slot's check against its own game (pass 1) or the other (pass 2).
void start_verify(Wizard& w, int slot, int pass);
/// Starts a new tool check (nothing without Python).
void start_tools_check(Wizard& w);
/// Takes the tool check's and the toolchain download's events and endings.
void update_tools(Wizard& w);
/// Starts the toolchain download (the tools page's download button).
void start_toolchain_fetch(Wizard& w);
/// Starts the build of every buildable slot.
void start_build(Wizard& w);
/// "Abbrechen" on the build page: marks the build cancelled and stops it.
void cancel_build(Wizard& w);
/// Re-evaluates the folder rules from the last probe; pure, may run every frame.
void refresh_root_check(Wizard& w);
/// Appends a build log line, dropping the oldest beyond kMaxLogLines.
void push_log(Wizard& w, const std::string& line);
/// One event of the build, in arrival order.
void handle_build_event(Wizard& w, const SetupEvent& e);
/// Looks for Python again and, when found, starts the tool check (the Linux
/// tools page's button after python3 was installed).
void find_python_again(Wizard& w);
/// The per-frame update, in its order: dialog hand-over, disc checks, a
/// pending page, the Python download, the tools, the build, the folder scan,
/// the image digests, the toolchain tick.
void wizard_update(Wizard& w);

// ---------------------------------------------------------------------------
// File dialogs (wizard_pick.cpp)

/// Completion callback of the platform's dialogs; `user_data` is the Wizard.
/// Runs on any thread. A missing list (the dialog failed or no dialog driver
/// exists) and a list whose first entry is missing or empty (cancelled;
/// zenity reports a cancel as one empty entry) change nothing but close the
/// dialog; a failure also asks for the built-in browser in its place.
void on_pick(void* user_data, const char* const* file_list, int filter_index);
/// Opens the dialog for `target` (slot 0/1, kPickBios, kPickMigration,
/// kPickScanFolder). The lock is not held while the dialog is shown: its
/// callback may run inside the call (no driver), on its own thread (zenity)
/// or later inside SDL_PollEvent (desktop portal).
void open_pick_dialog(Wizard& w, int target);
/// Hands a path over as a dialog would (the built-in browser uses it).
void deliver_pick(Wizard& w, int target, const std::string& path);
/// A dialog is open (its buttons are disabled meanwhile).
bool pick_open(Wizard& w);
/// Step 1 of the per-frame update: takes a delivered path and acts on it,
/// after checking it (a disc goes through its slot's rules, the BIOS must be
/// a regular file, the migration source a folder; a scan folder starts the
/// scan); a dialog that failed opens the built-in browser.
void take_pick(Wizard& w);

// ---------------------------------------------------------------------------
// The built-in browser (wizard_browse.cpp)

/// Opens the browser for dialog target `target` (a slot, kPickBios,
/// kPickMigration, kPickScanFolder) at the folder of what is chosen there.
void open_wizard_browser(Wizard& w, int target);
/// Ends the browser; a non-empty `path` is delivered as a dialog's pick.
void close_wizard_browser(Wizard& w, const std::string& path);

// ---------------------------------------------------------------------------
// Folder scan, image digests, support report (wizard_scan.cpp, wizard_report.cpp)

/// Starts the folder scan of `folder` (the scan's error in scan_error).
void start_scan(Wizard& w, const std::string& folder);
/// Step of the per-frame update: advances the scan; when it ends, its
/// recognised images fill their slots (already checked, no new check).
void update_scan(Wizard& w);
/// Step of the per-frame update: hashes the image of each UnknownImage slot
/// and, once known, keeps its lines beside the known dumps.
void update_digests(Wizard& w);
/// What the report holds for this run of the wizard.
ReportInput report_input(const Wizard& w);
/// "Fehlerbericht speichern": composes the report (shown before saving).
void compose_report(Wizard& w);
/// "Speichern": writes the composed report (report_path or report_error).
void save_report(Wizard& w);

// ---------------------------------------------------------------------------
// Page rules (wizard_rules.cpp), pure

/// The folder rules pass: writable, not too long, enough space, ASCII only.
bool root_passes(const RootCheck& c);
/// The slot will be built: Recognized, Deferred, or UnknownImage with accept.
bool slot_buildable(const DiscSlot& s);
/// Number of slots that will be built.
int buildable_count(const Wizard& w);
/// The tool check found a blocking item.
bool tools_blocked(const Wizard& w);
/// The tool check reported the toolchain as missing.
bool toolchain_missing(const Wizard& w);
/// "Weiter" on the tools page.
bool tools_next_enabled(const Wizard& w);
/// "Bauen" on the disc page.
bool build_enabled(const Wizard& w);
/// The "CPU-Kerne" slider: the value shown, and the jobs stored after a move.
int jobs_slider_value(int jobs, int cores);
int jobs_from_slider(int value, int cores);

/// A progress bar: an animated one, or a fraction, with its overlay text.
struct BarView {
    bool animated = false;
    float fraction = 0.0f;
    std::string overlay;
};
/// A game's bar on the build page; `running` while the build process exists.
BarView build_bar(const GameProgress& p, bool running);
/// The toolchain download's bar.
BarView toolchain_bar(std::int64_t done, std::int64_t total);
/// The build page's log view follows new lines: scrolled to within 4 pixels of its end.
bool log_follows(float scroll_y, float scroll_max_y);

/// The tools page's status line after a check.
enum class ToolsStatus { None, NotStarted, CheckFailed, AllThere };
ToolsStatus tools_status(const Wizard& w);

}  // namespace kvr
