#pragma once
// Files of an installation that the setup reads or carries over: the disc a
// game was built from, and the user data of an older installation.
#include <string>

namespace kvr {

/// The first line of `game_dir`/disc.cfg (the image the game was built from),
/// without its line end; empty when the file is missing or unreadable.
std::string read_disc_cfg(const std::string& game_dir);

/// What a migration of an old installation did.
struct MigrateResult {
    bool ok = false;      ///< the old folder was accepted and the copy ran (even if nothing was copied)
    int copied = 0;       ///< number of files copied
    std::string message;  ///< the text shown to the user
};

/// Copies the saves, settings, texture packs and the Android keystore of the
/// installation in `old_root` (any path the user picked or typed) into the
/// project folder `new_root`. Nothing that exists in `new_root` is ever
/// overwritten, so running it again copies only what is still missing. A
/// folder without play/games (a file, a missing path) and `new_root` itself
/// are refused with `ok` false; copy errors only lower the count.
MigrateResult migrate_install(const std::string& old_root, const std::string& new_root);

}  // namespace kvr
