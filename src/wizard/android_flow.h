#pragma once
// The Android wizard without its pages: its state, the commands of
// tools/kvr_android.py it runs, how their events change the state, and the
// steps. No ImGui here, so that the console Android build (--setup-android)
// drives the very same flow; android_wizard.h adds the drawing.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/setup_events.h"
#include "setup/setup_process.h"

struct SDL_Window;

namespace kvr {

struct WizardContext;

/// The page of the Android wizard.
enum class AndroidStep : int {
    Tools = 0,  // check and fetch the build tools, accept the SDK licence
    Build = 1,  // build the APK
    Phone = 2,  // the finished APK, installation over USB
};

/// One game of the collection as the Android build sees it.
struct AndroidGame {
    std::string id;          // catalogue id
    std::string title;       // catalogue title
    std::string disc;        // first line of play/games/<id>/disc.cfg, trailing spaces and "\r" removed
    bool has_disc = false;   // disc is not empty and names a regular file
    std::string phase;       // build phase as the script reports it; "" before the build
    std::int32_t done = 0;   // progress within the phase
    std::int32_t total = 0;  // progress total within the phase; 0 = unknown
};

/// All state of the Android wizard. The six process slots each own at most
/// one run; clearing a slot destroys its process.
struct AndroidWizard {
    bool active = false;                          // the screen is shown; read by the launcher
    AndroidStep step = AndroidStep::Tools;
    std::string root;                             // project folder
    std::string exe;                              // launcher executable
    SDL_Window* window = nullptr;                 // not owned
    float scale = 1.0f;                           // display scale
    std::vector<std::string> python;              // Python command; empty = none
    std::vector<AndroidGame> games;               // games with a disc.cfg, catalogue order
    std::uint64_t free_bytes = 0;                 // free space at root when the games were loaded

    std::unique_ptr<SetupProcess> check_proc;     // running tool check
    std::unique_ptr<SetupProcess> license_proc;   // running licence-text request
    std::unique_ptr<SetupProcess> fetch_proc;     // running download step
    bool check_done = false;                      // a check finished since the last start
    std::int32_t check_exit = -1;                 // outcome of the last check; -1 before the first
    std::string check_error;                      // why the last check failed
    std::string sdk_path;                         // SDK the check reported
    bool sdk_private = true;                      // the SDK is the project's own .tools/android
    std::vector<SetupEvent> missing;              // "missing" events of the last check, in order
    std::string license_text;                     // the SDK licence text
    std::string license_sha1;                     // SHA-1 that identifies that text
    std::string license_error;                    // why the last licence request failed
    std::deque<std::vector<std::string>> fetch_queue;  // download steps still to run, front first
    std::vector<std::string> fetch_args;          // the step in fetch_proc (or the last one)
    std::string fetch_label;                      // item being downloaded
    std::string fetch_error;                      // why the last download step failed
    std::int64_t fetch_done = 0;                  // bytes of the last progress event
    std::int64_t fetch_total = 0;
    bool fetch_cancelled = false;                 // the user cancelled the downloads

    std::unique_ptr<SetupProcess> build_proc;     // running APK build
    bool build_finished = false;                  // a build ended (or failed to start) since the last start
    bool build_cancelled = false;                 // the user cancelled the build
    bool skip_hash_check = false;                 // build with --skip-hash-check
    bool show_details = false;                    // the build log is shown
    std::int32_t build_exit = -1;                 // outcome of the last build; -1 before the first
    std::string build_error;                      // first error message of the last build
    std::string apk_path;                         // APK the build reported; "" until then
    std::deque<std::string> log;                  // build log, at most kAndroidLogLines lines

    std::unique_ptr<SetupProcess> devices_proc;   // running device search
    std::unique_ptr<SetupProcess> install_proc;   // running USB installation
    bool devices_done = false;                    // a device search finished
    std::vector<SetupEvent> device_events;        // "device" events of the last search
    std::string device_hint;                      // hint of the last search
    std::string devices_error;                    // why the last search failed
    std::string install_message;                  // result text of the last installation
    bool install_ok = false;                      // the last installation succeeded
};

/// Build log lines kept; older ones are dropped first.
inline constexpr std::size_t kAndroidLogLines = 500;

/// Stops and waits for every process, resets the wizard, takes root, exe,
/// window and scale from the context, finds Python and loads the games. Opens
/// (active, Tools, tool check started) only with Python and at least one game.
void android_open(AndroidWizard& wizard, const WizardContext& context);
/// Goes to `step` and logs it; Tools starts a tool check, Build reloads the games.
void android_goto(AndroidWizard& wizard, AndroidStep step);
/// Stops, waits for and destroys every running process; the rest of the state stays.
void android_shutdown(AndroidWizard& wizard);
/// True while any of the six slots holds a process.
bool android_busy(const AndroidWizard& wizard);

// The operations behind the pages, shared with the console Android build.
// Not for the launcher, which only opens, draws, moves and shuts down.
namespace android_flow {

/// Page names, indexed by step, for the log line "Android: Seite %s".
inline constexpr const char* kStepNames[] = {"Werkzeuge", "Bauen", "Aufs Handy"};

/// Text of every slot that could not be started.
inline constexpr const char* kStartFailed = "tools/kvr_android.py ließ sich nicht starten";

/// Starts tools/kvr_android.py with `args` in root (log file `log`, empty for
/// none; standard input kept open with `keep_input`); null when it cannot start.
std::unique_ptr<SetupProcess> start(const AndroidWizard& wizard, const std::vector<std::string>& args,
                                    const std::string& log, bool keep_input);

/// Reads every play/games/<id>/disc.cfg into `games` and measures the free space.
void load_games(AndroidWizard& wizard);
/// Starts a new tool check.
void start_check(AndroidWizard& wizard);
/// The steps of the download request into fetch_queue: accept the licence
/// (by its SHA-1) when it is missing, then fetch the SDK and the SDL3 sources
/// when they are missing. Nothing is queued while the licence's SHA-1 is unknown.
void queue_downloads(AndroidWizard& wizard);
/// The download request: queue_downloads, then the first step.
void start_downloads(AndroidWizard& wizard);
/// Starts the next download step, or a tool check when none is left.
void start_next_fetch(AndroidWizard& wizard);
/// Cancels the running download step and the rest of the queue.
void cancel_downloads(AndroidWizard& wizard);
/// Starts the APK build (with --skip-hash-check when skip_hash_check is set).
void start_build(AndroidWizard& wizard);
/// "Trotzdem versuchen": sets skip_hash_check and builds again.
void retry_build_without_hash_check(AndroidWizard& wizard);
/// Stops the running build.
void cancel_build(AndroidWizard& wizard);
/// Starts a device search.
void start_devices(AndroidWizard& wizard);
/// Starts the installation on the phone with this serial.
void start_install(AndroidWizard& wizard, const std::string& serial);
/// Appends a build log line, keeping the last kAndroidLogLines.
void push_log(AndroidWizard& wizard, const std::string& line);

/// Sees the events of the download steps and of the build as the frame
/// update takes them, before they change the state (the console prints
/// them). Either may be empty.
struct FlowObserver {
    std::function<void(const SetupEvent&)> fetch;
    std::function<void(const SetupEvent&)> build;
};

/// The tool check, the licence request and the download step of one frame.
void update_tools(AndroidWizard& wizard, const FlowObserver& observer = {});
/// The build's events of one frame; its end moves to Phone on success.
void update_build(AndroidWizard& wizard, const FlowObserver& observer = {});
/// Everything a frame advances, in this order: tools, build, device search,
/// installation, then the stop deadlines of the download and the build.
void frame_update(AndroidWizard& wizard, const FlowObserver& observer = {});

/// A "missing" item with this id is in the last check's list.
bool is_missing(const AndroidWizard& wizard, const char* id);
/// The APK the phone page offers: apk_path, or the build's default path.
std::string apk_file(const AndroidWizard& wizard);

}  // namespace android_flow

}  // namespace kvr
