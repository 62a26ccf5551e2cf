/*
 * Reads a game folder's recorded disc line; a failed open or read yields an empty string.
 */
#include "setup/setup_files.h"

#include <fstream>

#include "collection/project_layout.h"
#include "platform/paths.h"

namespace kvr {

std::string read_disc_cfg(const std::string& game_dir) {
    // Binary mode keeps the CR of a CRLF ending, so "a.iso\r\n" reaches the trim loop as
    // "a.iso\r".
    std::ifstream in(fs_path(game_dir) / fs_path(layout::kDiscCfg), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace kvr
