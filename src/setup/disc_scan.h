#pragma once
// The folder scan: every candidate image in a folder, up to two folders
// deep, is pre-checked and then verified against both games, one check after
// another (real runs of the project's disc verifier). Recognised images fill
// their game's slot; every other image is listed with its reason. No ImGui:
// the PC wizard polls it once per frame, the console in a loop.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setup/setup_logic.h"

namespace kvr {

class SetupProcess;

/// Most images one scan checks; a folder with more is cut there (and says so).
inline constexpr std::size_t kScanMaxImages = 100;
/// Folders below the chosen one that are searched.
inline constexpr int kScanDepth = 2;

/// What became of one candidate.
struct ScanFinding {
    std::string path;                      ///< the image checked (a .bin's cue sheet when it has one)
    DiscStatus status = DiscStatus::None;  ///< verdict; None while not checked yet
    std::string game_id;                   ///< the game it was recognised for, "" when none
    bool taken = false;                    ///< it fills that game's slot (the first one found per game)
    std::string reason;                    ///< German: why it was not taken, or what it is
};

struct DiscScan {
    std::string root;                   ///< project folder
    std::vector<std::string> python;    ///< Python command
    std::string folder;                 ///< the folder searched
    std::vector<ScanFinding> findings;  ///< one per candidate, in search order
    std::size_t next = 0;               ///< the finding being checked (== size: done)
    int pass = 0;                       ///< 0 idle, 1 checking against the first game, 2 the second
    int first_exit = -1;                ///< outcome of pass 1 of the current finding
    std::unique_ptr<SetupProcess> check;
    int done = 0, total = 0;            ///< the verifier's progress within the current check
    std::map<std::string, std::string> found;  ///< game id -> image, the taken findings
    bool running = false;               ///< started and not finished or stopped
    std::string note;                   ///< German: the search itself (unreadable folder, cut at kScanMaxImages)

    DiscScan();
    ~DiscScan();  ///< stops a running check
    DiscScan(DiscScan&&) noexcept;
    DiscScan& operator=(DiscScan&&) noexcept;
};

/// The candidate images below `folder` (up to kScanDepth levels, hidden
/// folders skipped, every folder once even through links), in name order:
/// .cue, .iso, .chd, .bin and .img files and archives (.zip, .7z, .rar, .gz,
/// .xz) so that they are listed with their reason. `note` is set when a
/// folder could not be read or the list was cut.
std::vector<std::string> scan_candidates(const std::string& folder, std::string& note);

/// Starts a scan: lists the candidates and pre-checks them all (no verifier
/// runs yet). False with a German `error` when there is no Python command or
/// the folder cannot be read at all.
bool disc_scan_start(DiscScan& s, const std::string& root, const std::vector<std::string>& python,
                     const std::string& folder, std::string& error);

/// Advances the scan without blocking: takes the running check's output,
/// judges it and starts the next check. True while the scan runs.
bool disc_scan_poll(DiscScan& s);

/// Stops the running check (it is destroyed); the scan ends where it was.
void disc_scan_stop(DiscScan& s);

/// How far the scan is, 0..1 (checks done, the current one by its progress).
float disc_scan_fraction(const DiscScan& s);

/// The progress line: "Prüfe 2 von 5: kvr2000.cue (Kalvaro 2)"; "" when idle.
std::string disc_scan_progress_text(const DiscScan& s);

/// One line per finding for the result list: file name, then the verdict or reason.
std::string scan_finding_text(const ScanFinding& f);

}  // namespace kvr
