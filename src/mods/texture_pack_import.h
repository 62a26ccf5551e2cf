#pragma once
// HD texture packs on disk: import a pack (ZIP file or folder) into a game's
// pack folder G/mods/texture-packs/<serial>/, remove it again, tell whether
// one is installed, and keep the game's mod state file in step.
//
// The import stages the new images in replacements.import-tmp and swaps them
// in with renames inside the pack folder; the previous pack stays in use
// until then. The removal first renames the pack out of the game's sight and
// switches the feature off, and only then deletes the files. Each of the two
// writes a journal file into the pack folder before its first rename and
// removes it after its last step, so that what a killed launcher left behind
// is settled (rolled back or completed) exactly when the journal says an
// operation was cut off, and entries the user put there are never touched.
// The folder "dumps" and any other entry of the pack folder are never
// touched. No function keeps state between calls or locks anything: two
// operations on the same pack folder must not overlap.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kvr {

/// Receives (files done, files in all) after each file of an import or removal.
using TextureProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// How an import runs, beyond what every import does.
struct TextureImportControl {
    /// Set from any thread to stop the import before the swap: no further
    /// file starts, a ZIP entry being written stops within a piece of
    /// kZipPiece bytes, the staged files go, the previous pack stays and the
    /// import fails with "abgebrochen". Once the swap has begun it has no effect.
    const std::atomic<bool>* cancel = nullptr;
    /// Threads that write the files: 0 picks the core count, at most 8 (and
    /// never more than files); 1 writes them one after another on the
    /// calling thread. The result is the same either way.
    unsigned workers = 0;
};

/// Copies the pack at `source` (a ".zip" file, any case, or a folder) into the
/// pack folder of the game in `game_dir` and switches the HD texture feature
/// on. `progress` may be empty and is called on the calling thread, with a
/// count that only grows (files are written by several threads at once, so
/// which files are done is not said, only how many). When
/// `image_count` is given it receives the number of images as soon as the new
/// pack is in place. True when the pack is installed and the mod state file
/// updated; otherwise false with a German `error`, and the previous pack is
/// left as it was (unless only the mod state update failed: then the new pack
/// is in place and the next settling switches the feature on). An operation
/// that was cut off earlier is settled first. Never throws.
bool texture_pack_import(const std::string& source, const std::string& game_dir, const std::string& serial,
                         const TextureProgress& progress, std::string& error,
                         std::uint64_t* image_count = nullptr, const TextureImportControl& control = {});

/// Removes the installed pack (replacements and config.yaml; dumps stay) and
/// switches the HD texture feature off: renames first (the game no longer
/// sees the pack), then the state file, then the deletion, which reports
/// (entries deleted, entries in all) to `progress`. Succeeds when nothing is
/// installed. False with a German `error` when the pack could not be taken
/// away or the state file not written (the pack is then in place as before).
/// Files that cannot be deleted afterwards are logged and left to the next
/// settling; the removal still counts as done. Never throws.
bool texture_pack_remove(const std::string& game_dir, const std::string& serial, std::string& error,
                         const TextureProgress& progress = {});

/// True when the installed pack holds at least one image a pack may hold.
/// Never reports an error and never throws.
bool texture_pack_present(const std::string& game_dir, const std::string& serial);

/// True when an import or removal of this pack folder was cut off and has not
/// been settled yet (its journal is there). Cheap: two file-system queries.
bool texture_pack_unsettled(const std::string& game_dir, const std::string& serial);

/// Settles what a cut-off import or removal left in the pack folder: an
/// import that had not swapped its images in yet is rolled back (the old pack
/// comes back), one that had is completed; a removal is completed, its
/// deletion reporting to `progress`. The mod state file is brought in line
/// with the outcome. Without a journal nothing is touched but an empty
/// staging folder. False (logged, and the reason in `error` when given) when
/// something could not be settled; the journal then stays for the next
/// attempt. Never throws.
bool texture_pack_recover(const std::string& game_dir, const std::string& serial,
                          const TextureProgress& progress = {}, std::string* error = nullptr);

/// Name of the single version folder of the HD texture package bundled with
/// the game (G/mods/bundled/psx.enhancement.hd-textures/<version>/); empty
/// when there is none or several.
std::string hd_textures_bundled_version(const std::string& game_dir);

}  // namespace kvr
