#pragma once
// A look at a chosen disc image before the verifier runs: the faults users
// hit most (a packed download, a cue sheet without its tracks, a cut-off
// file, an old CHD) get a reason in German instead of a bare "unknown image".
// Reads only the file's first bytes, its size and its folder; no hashing.
#include <cstdint>
#include <string>

namespace kvr {

enum class PrecheckVerdict : int {
    Ok = 0,          // nothing found; the verifier decides
    UseCue = 1,      // a .bin with its .cue beside it: the .cue is checked instead (not a fault)
    Archive = 2,     // a ZIP, 7z, RAR, gzip or xz archive, whatever its name
    CueMissing = 3,  // the cue sheet names track files that are not there
    CueCase = 4,     // ... that exist only in another letter case
    CueBroken = 5,   // the cue sheet names no track file, or is not text at all
    Empty = 6,       // the image (or one of its track files) has 0 bytes
    BadSize = 7,     // a size no CD image has: not whole sectors
    TooLarge = 8,    // more than a CD holds
    BadChd = 9,      // a .chd that is not a CHD of version 5
    Unreadable = 10, // the file cannot be opened or read
};

/// Largest image taken for a CD (decimal MB, as everywhere in the UI).
inline constexpr std::uint64_t kCdMaxBytes = 900000000;

struct DiscPrecheck {
    PrecheckVerdict verdict = PrecheckVerdict::Ok;
    std::string text;  ///< German reason; empty for Ok
    std::string path;  ///< the image to go on with: the input, or the .cue for UseCue
};

/// The verdict on the image at the UTF-8 `path`. A path that names no
/// regular file gives Ok (the disc check reports it as not found). For
/// UseCue the .cue is pre-checked too; a fault found there is the verdict,
/// its text led by the hint that the .cue was taken.
DiscPrecheck disc_precheck(const std::string& path);

/// The verdict stops the image before the verifier (anything but Ok and UseCue).
bool precheck_rejects(PrecheckVerdict v);

}  // namespace kvr
