#pragma once
// Files of an installed game that the setup reads.
#include <string>

namespace kvr {

/// The first line of `game_dir`/disc.cfg (the image the game was built from),
/// without its line end; empty when the file is missing or unreadable.
std::string read_disc_cfg(const std::string& game_dir);

}  // namespace kvr
