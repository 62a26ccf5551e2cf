#pragma once
// The command line of the one executable: window mode, --setup and
// --setup-android. Parsing never stops the program; problems are collected as
// German texts in headless.errors.
#include <map>
#include <string>
#include <vector>

namespace kvr {

struct HeadlessOptions {
    std::map<std::string, std::string> discs;  // game id -> disc image, "--kvr1996 PATH" ...
    std::string bios;                          // --bios FILE, empty for none
    std::string build_type = "release";        // --build-type release|dev
    std::string project_root;                  // --project-root DIR, empty = search
    std::string discs_dir;                     // --discs-dir DIR: images searched there, empty = none
    int jobs = 0;                              // --jobs N, 0 = not given
    bool skip_hash_check = false;              // --skip-hash-check
    bool allow_download = false;               // --allow-download
    bool accept_android_license = false;       // --accept-android-license (stored only)
    std::vector<std::string> errors;           // command-line errors collected before the run
};

struct Options {
    std::string games_dir;       // --games-dir DIR
    std::string games_root;      // --games-root DIR (launcher fills base + "../../games")
    std::string shot;            // --shot FILE
    std::string autostart;       // --autostart IDS (comma-separated)
    std::string config_dir;      // --config-dir DIR
    bool hidden = false;         // --hidden
    bool quit_after_game = false;  // --quit-after-game
    bool setup = false;          // --setup
    bool setup_android = false;  // --setup-android
    int setup_page = -1;         // --setup-page N (0..4), negative = not given
    int android_page = 0;        // --android-page N (1..3), other = not given
    int shot_delay = 0;          // --shot-delay MS
    bool help = false;           // --help: print usage_text() and exit 0
    bool version = false;        // --version: print version_text() and exit 0
    HeadlessOptions headless;
    std::vector<std::string> game_args;  // everything after "--"
};

/// Parses main's arguments (from index 1). Never fails; unknown options are
/// collected as errors ("unbekannte Option " + argument), logged by nobody
/// here: the console setup prints its errors, the window logs them with
/// log_unknown_options.
Options parse_args(int argc, char** argv);

/// Logs "kvr-collection: unbekannte Option %s" for every unknown option in
/// `o`'s errors. The windowed launcher's only report of them.
void log_unknown_options(const Options& o);

/// The German usage text of --help: the options of both modes in short, one
/// per line, ending in a line break.
std::string usage_text();

/// The line --version prints: "kvr-collection " + the version + "\n".
std::string version_text();

}  // namespace kvr
