#pragma once
// Setup logic shared by the console setup and the wizards: install-folder
// checks, disc verdicts and script command lines (the project-folder search
// lives in collection/project_root.h).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "collection/project_root.h"
#include "setup/setup_events.h"

namespace kvr {

struct CollectionGame;

// ---------------------------------------------------------------------------
// Install folder

/// Longest install-folder path (in characters) the build copes with.
inline constexpr int kMaxRootChars = 80;
/// Space one game's build needs, and the toolchain when it must be fetched.
inline constexpr std::uint64_t kBytesPerGame = 1ull << 30;
inline constexpr std::uint64_t kToolchainBytes = 1288490188;  // 1.2 GiB in whole bytes

/// Verdict on an install folder. It passes when writable and none of
/// too_long, low_space, bad_chars is set.
struct RootCheck {
    bool writable = false;         // the write test succeeded
    bool too_long = false;         // more than kMaxRootChars characters (length rule asked for)
    bool low_space = false;        // free_bytes < need_bytes
    bool bad_chars = false;        // any non-ASCII character in the path
    std::uint64_t need_bytes = 0;  // bytes the build needs
    std::uint64_t free_bytes = 0;  // bytes available to the user on the folder's volume
};

/// Free bytes available to the caller (0 when unknown) and whether a file can
/// be written in `root` (by writing and removing root/.kvr-write-test).
void probe_root(const std::string& root, std::uint64_t& free_out, bool& writable_out);

/// Evaluates the folder rules from probed values; no file-system access.
RootCheck check_root(const std::string& root, bool check_length, int games, bool toolchain_missing,
                     std::uint64_t free_bytes, bool writable);

/// The path names an existing regular file.
bool path_is_file(const std::string& path);

// ---------------------------------------------------------------------------
// Disc verdicts

enum class DiscStatus : int {
    None = 0,          // no image chosen
    Checking = 1,      // the check runs
    Recognized = 2,    // the known dump of this game
    UnknownImage = 3,  // the known dump of neither game
    WrongGame = 4,     // the known dump of the other game
    NotFound = 5,      // no regular file
    Deferred = 6,      // a CHD image, checked by the build
    CheckFailed = 7,   // the check could not run or ended abnormally
};

/// German text of a verdict; `other` (may be null) names the other game for WrongGame.
std::string disc_status_text(DiscStatus status, const CollectionGame& game, const CollectionGame* other);

/// Verdict from the two check outcomes (second_exit only read when first_exit is 3; -1 = not run).
DiscStatus classify_disc(bool exists, int first_exit, int second_exit);

/// The image's check is left to the build: a ".chd" name, in any letter case.
bool disc_check_deferred(const std::string& path);

// ---------------------------------------------------------------------------
// Script command lines

/// Parameters of one build run.
struct BuildRequest {
    std::map<std::string, std::string> discs;  // game id -> disc image; absent or empty = not built
    std::string bios;                          // BIOS image, empty = the recompiler's own
    std::string build_type = "release";        // only "dev" changes the command
    int jobs = 0;                              // parallel jobs; 0 or less = the script decides
    bool skip_hash_check = false;              // build even when a checksum is unknown
};

/// Tests whether a path names a file; find_python passes path_is_file.
using PathExists = std::function<bool(const std::string&)>;

/// The interpreter every script runs with: empty when none, else one element.
/// Windows: only root/.tools/python/python.exe. Elsewhere: the first
/// "<dir>/python3" along `path_list` (":"-separated) for which `exists` holds.
std::vector<std::string> python_command(const std::string& root, bool windows, const std::string& path_list,
                                        const PathExists& exists);
/// python_command for this platform, the PATH of this process and path_is_file.
std::vector<std::string> find_python(const std::string& root);

std::vector<std::string> tools_check_cmd(const std::vector<std::string>& python, const std::string& root);
std::vector<std::string> fetch_toolchain_cmd(const std::vector<std::string>& python, const std::string& root);
std::vector<std::string> verify_disc_cmd(const std::vector<std::string>& python, const std::string& root,
                                         const std::string& game_id, const std::string& disc_path,
                                         bool skip_hash_check);
std::vector<std::string> build_cmd(const std::vector<std::string>& python, const std::string& root,
                                   const BuildRequest& request);
std::vector<std::string> android_cmd(const std::vector<std::string>& python, const std::string& root,
                                     const std::vector<std::string>& args);

/// The tool check itself failed: a non-zero outcome without any blocking report.
bool tools_check_failed(int exit_code, const std::vector<SetupEvent>& events);

// ---------------------------------------------------------------------------
// Android readiness

inline constexpr std::uint64_t kAndroidBaseBytes = 300000000;
inline constexpr std::uint64_t kAndroidBytesKvr2000 = 1150000000;
inline constexpr std::uint64_t kAndroidBytesOther = 750000000;

/// At least one catalogue game has root/play/games/<id>/disc.cfg as a regular file.
bool android_games_ready(const std::string& root);
/// Space an Android build of `ids` needs; games whose Android build folder exists cost nothing extra.
std::uint64_t android_need_bytes(const std::string& root, const std::vector<std::string>& ids);

}  // namespace kvr
