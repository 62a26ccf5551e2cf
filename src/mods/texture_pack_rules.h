#pragma once
// The pure rules of HD texture packs: how the game's mod state file is
// rewritten to switch the HD texture feature on or off, and which files of a
// pack are taken and where each one goes. No file access here; the import
// (mods/texture_pack_import.h) reads and writes.
#include <string>
#include <vector>

namespace kvr {

/// Package whose feature the launcher switches in mods/state.toml.
inline constexpr const char* kHdTexturePackage = "psx.enhancement.hd-textures";

/// Returns `text` (the current mods/state.toml, may be empty) with every
/// package and feature block of the HD texture package removed and, when
/// `enable`, the launcher's own entries appended at the end. Every other line
/// stays byte for byte in place; added lines use the file's line break
/// ("\r\n" when the text holds one anywhere). `version` may be empty: then no
/// "version" line is written.
std::string mod_state_set_hd_textures(const std::string& text, bool enable, const std::string& version);

/// One planned copy of a texture pack.
struct PackCopy {
    std::string source;  ///< the name as the caller gave it (backslashes kept): key into the archive or folder
    std::string target;  ///< "config.yaml" or "replacements/" + path of an image, "/" separators
};

/// Decides from the names of a pack (ZIP entry names or paths relative to a
/// folder) what to copy where. `copies` is emptied first. True when at least
/// one image is planned; `copies` then follows the order of `names`. False
/// with `error` set and `copies` empty for a name that could leave the pack
/// folder ("Unzulässiger Pfad im Paket: " + name) or when no image is found.
bool texture_pack_plan(const std::vector<std::string>& names, std::vector<PackCopy>& copies, std::string& error);

}  // namespace kvr
