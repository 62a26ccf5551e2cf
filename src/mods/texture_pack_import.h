#pragma once
// HD texture packs on disk: import a pack (ZIP file or folder) into a game's
// pack folder G/mods/texture-packs/<serial>/, remove it again, tell whether
// one is installed, and keep the game's mod state file in step.
//
// The import stages the new images in replacements.import-tmp and swaps them
// in with renames inside the pack folder; the previous pack stays in use
// until then. The folder "dumps" and any other entry of the pack folder are
// never touched. No function keeps state between calls or locks anything:
// two operations on the same pack folder must not overlap.
#include <cstdint>
#include <functional>
#include <string>

namespace kvr {

/// Receives (files written, files in all) after each file of an import.
using TextureProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// Copies the pack at `source` (a ".zip" file, any case, or a folder) into the
/// pack folder of the game in `game_dir` and switches the HD texture feature
/// on. `progress` may be empty and is called on the calling thread. When
/// `image_count` is given it receives the number of images as soon as the new
/// pack is in place. True when the pack is installed and the mod state file
/// updated; otherwise false with a German `error`, and the previous pack is
/// left as it was (unless only the mod state update failed). Leftovers of an
/// interrupted earlier import are settled first. Never throws.
bool texture_pack_import(const std::string& source, const std::string& game_dir, const std::string& serial,
                         const TextureProgress& progress, std::string& error,
                         std::uint64_t* image_count = nullptr);

/// Deletes the installed pack (replacements and config.yaml; dumps stay) and
/// switches the HD texture feature off. Succeeds when nothing is installed.
/// False with a German `error` otherwise. Never throws.
bool texture_pack_remove(const std::string& game_dir, const std::string& serial, std::string& error);

/// True when the installed pack holds at least one image a pack may hold.
/// Never reports an error and never throws.
bool texture_pack_present(const std::string& game_dir, const std::string& serial);

/// Settles what an import that was killed halfway left in the pack folder:
/// before the new images took the place of the old ones, the old pack is put
/// back; after that, the new pack is completed. Afterwards none of the
/// import's temporary entries remain (unless one cannot be removed). The
/// launcher calls this at start-up, before the game can read the folder.
/// Never throws.
void texture_pack_recover(const std::string& game_dir, const std::string& serial);

/// Name of the single version folder of the HD texture package bundled with
/// the game (G/mods/bundled/psx.enhancement.hd-textures/<version>/); empty
/// when there is none or several.
std::string hd_textures_bundled_version(const std::string& game_dir);

}  // namespace kvr
