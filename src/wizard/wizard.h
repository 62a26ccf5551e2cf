#pragma once
// The PC setup wizard: five pages from an unpacked project folder to built,
// installed games. The launcher owns one Wizard for the whole run and drives
// it from its frame loop:
//   shown at start-up or from the home screen:  wizard_open(w, context, reuse_discs);
//   a start page from the command line:          wizard_goto(w, step);
//   every frame while shown:                     closed = wizard_draw(w, heading_font);
//   may the launcher offer its own way back?     !wizard_busy(w)
//   left, or the program ends:                   wizard_shutdown(w);
//
// All state lives in Wizard and is touched only by the frame loop's thread,
// except the pick fields, which a file dialog's callback writes from whatever
// thread the platform uses (both sides under pick_mutex).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "collection/game_catalogue.h"
#include "download/setup_download.h"
#include "setup/disc_digest.h"
#include "setup/disc_scan.h"
#include "setup/setup_events.h"
#include "setup/setup_logic.h"
#include "setup/setup_process.h"
#include "setup/support_report.h"

struct ImFont;
struct SDL_Window;

namespace kvr {

/// The page, stored as an int. The names are the page titles and log names.
enum class WizardStep : int {
    Welcome = 0,  // "Willkommen"
    Tools = 1,    // "Werkzeuge"
    Discs = 2,    // "Discs"
    Build = 3,    // "Bauen"
    Done = 4,     // "Fertig"
};

/// What an open file dialog is for (Wizard::pick_target).
inline constexpr int kPickNone = -1;       // no dialog open
inline constexpr int kPickBios = 100;      // the BIOS image
inline constexpr int kPickMigration = 200;  // the folder of an old installation
inline constexpr int kPickScanFolder = 300;  // a folder searched for disc images ("Ordner durchsuchen...")
// 0 and 1: the disc slot of that catalogue game.

/// One catalogue game's disc choice.
struct DiscSlot {
    std::string path;                     // chosen image; empty = this game is not built
    DiscStatus status = DiscStatus::None;  // current verdict
    bool accept = false;                  // "Trotzdem versuchen" ticked for an UnknownImage
    std::unique_ptr<SetupProcess> check;  // the running disc check, or none
    int pass = 0;                         // 0 none running, 1 against the own game, 2 against the other
    int first_exit = -1;                  // outcome of pass 1; -1 while unknown
    std::string message;                  // detail shown for CheckFailed
    std::string precheck;                 // the pre-check's text: why the image stops, or a hint ("" none)
    bool precheck_stops = false;          // the pre-check refused the image (status CheckFailed, no check run)
    std::vector<std::string> digest_text;  // size and SHA-1 beside the known dumps, after UnknownImage
};

/// One catalogue game's build progress, from the build's events.
struct GameProgress {
    std::string phase;  // last phase reported ("" = not started)
    int done = 0;       // last progress done
    int total = 0;      // last progress total
};

/// Every piece of wizard state. Created empty by the launcher, reset by wizard_open.
struct Wizard {
    Wizard();
    ~Wizard();  // wizard_shutdown: no child process or worker outlives the wizard
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    bool active = false;                   // the wizard is being shown
    WizardStep step = WizardStep::Welcome;  // current page
    int pending_step = -1;                 // a page to go to once no disc check runs; -1 none
    std::string root;                      // project folder; empty when none was found
    std::string exe;                       // launcher executable (target of the desktop shortcut)
    SDL_Window* window = nullptr;          // parent of the file dialogs, not owned
    float scale = 1.0f;                    // display scale; multiplies the pages' fixed sizes
    std::vector<std::string> python;       // the Python command; empty = no Python
    std::array<DiscSlot, kGames.size()> slots;  // the disc choices, catalogue order
    std::string bios;                      // BIOS image; empty = the bundled OpenBIOS
    int build_type_index = 0;              // 0 release, 1 dev
    int jobs = 0;                          // 0 = all processor cores, else the job count
    std::string migrate_message;           // result text of the last migration
    std::string licence_text;              // joined licence texts; empty until first loaded

    std::mutex pick_mutex;       // guards the pick fields below
    int pick_target = kPickNone;  // [pick_mutex] what an open dialog is for
    std::string picked_path;     // [pick_mutex] path the dialog delivered
    bool pick_ready = false;     // [pick_mutex] a result waits to be taken
    int pick_failed = kPickNone;  // [pick_mutex] target of a dialog that could not be shown

    std::unique_ptr<SetupProcess> tools_check;      // running tool check
    std::unique_ptr<SetupProcess> toolchain_fetch;  // running toolchain download
    bool tools_done = false;                        // the last tool check started and finished
    std::string tools_error;                        // why the tool check itself failed
    int tools_exit = -1;                            // outcome of the last tool check
    std::vector<SetupEvent> tool_events;            // its "missing" events, in arrival order
    std::int64_t fetch_done = 0;                    // toolchain download progress
    std::int64_t fetch_total = 0;
    std::string fetch_error;                        // error of the last toolchain download
    RootCheck root_check;                           // last rule evaluation; writable starts true
    std::uint64_t probe_free = 0;                   // last probe_root results
    bool probe_writable = true;
    BackgroundFetch python_fetch;                   // the Python download (fetch_python)

    std::unique_ptr<SetupProcess> build;            // running build
    std::array<GameProgress, kGames.size()> progress;  // per-game build progress
    std::deque<std::string> log;                    // build log, at most kMaxLogLines
    bool show_details = false;                      // the build page shows the log
    bool build_finished = false;                    // the last build ended (or could not start)
    bool build_cancelled = false;                   // the user cancelled the last build
    int build_exit = -1;                            // outcome of the last build
    std::string build_error;                        // first error message of the last build
    std::string shortcut_message;                   // result text of the desktop shortcut button

    std::string bios_message;           // why a chosen BIOS was not taken

    // The built-in file browser (main thread): it stands in for a dialog that
    // cannot be shown, for the gamepad, and for "Im Launcher durchsuchen...".
    BrowserState browser;                // browser.open: drawn instead of the page
    int browser_target = kPickNone;      // the dialog target it picks for
    std::vector<UserPlace> places;       // the browser's places, asked once
    std::string browser_shown;           // the folder the browser has drawn ...
    int browser_frames = 0;              // ... for this many frames since it changed
    int browser_return = kPickNone;      // the disc slot whose "Datei wählen..." takes the cursor back

    std::array<DiscDigest, kGames.size()> digests;  // per slot: the image's SHA-1 after UnknownImage
    DiscScan scan;                       // "Ordner durchsuchen..."
    std::string scan_error;              // why the last scan could not start

    std::vector<ReportFile> report;      // a composed support report shown before saving; empty = none
    std::string report_path;             // where the last report was saved
    std::string report_error;            // why it could not be saved
};

/// Lines the build log keeps; older ones are dropped.
inline constexpr std::size_t kMaxLogLines = 500;

/// Shows the wizard: stops whatever ran, takes the context over, finds Python
/// and fills the slots (from the installed games' disc.cfg when `reuse_discs`,
/// which also goes to the tools page and starts the tool check).
void wizard_open(Wizard& w, const WizardContext& context, bool reuse_discs);

/// Goes to a page with its side effects (tool check, disc retries and folder
/// probe, build). A Build asked for while a disc check runs waits on the
/// disc page and starts by itself once no check runs any more.
void wizard_goto(Wizard& w, WizardStep step);

/// The frame's update and the current page. True in the frame in which the
/// user pressed "Zu den Spielen".
bool wizard_draw(Wizard& w, ImFont* heading_font);

/// A disc check, the tool check, the toolchain download, the build or the
/// Python download runs.
bool wizard_busy(Wizard& w);

/// Stops and releases every child process, the Python download and an open
/// file dialog that the platform can end; blocks until they have ended. The
/// other state is kept.
void wizard_shutdown(Wizard& w);

/// Page title and log name of a step.
const char* step_name(WizardStep step);

}  // namespace kvr
