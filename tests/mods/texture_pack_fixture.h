#pragma once
// Shared pieces of the texture pack tests: a built game folder with a pack
// installed, and a look at every file below a folder.
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kvr::test {

/// Every regular file below `root`: "/"-relative path -> content.
inline std::map<std::string, std::string> tree(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    const fs::path base = fs_path(root);
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        out[path_utf8(it->path().lexically_relative(base))] = read_file(path_utf8(it->path()));
    }
    return out;
}

inline bool exists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(fs_path(p), ec));
}

/// A built game whose pack folder holds an old pack, the game's own dumps and
/// a file of the user's; G ends in "/" like GameEntry::dir.
struct GameWithPack {
    TempDir tmp;
    std::string game = tmp / "game/";
    std::string pack = game + "mods/texture-packs/SLES-04417";
    std::string state_text = "format_version = 2\n\n[[package]]\nid = \"psx.widescreen\"\n";

    explicit GameWithPack(bool with_old_pack = true) {
        write_file(game + "mods/state.toml", state_text);
        write_file(game + "mods/bundled/psx.enhancement.hd-textures/1.4.0/pack.toml", "x");
        write_file(pack + "/dumps/dumped.png", "dump");
        write_file(pack + "/notes.txt", "mine");
        if (with_old_pack) {
            write_file(pack + "/replacements/old1.png", "o1");
            write_file(pack + "/replacements/ui/old2.png", "o2");
            write_file(pack + "/config.yaml", "old: 1\n");
        }
    }
    std::map<std::string, std::string> files() const { return tree(pack); }
    std::string state() const { return read_file(game + "mods/state.toml"); }

    /// None of the import's temporary entries is left in the pack folder.
    bool clean() const {
        for (const char* t : {"replacements.import-tmp", "replacements.old", "config.yaml.new", "config.yaml.old"})
            if (exists(pack + "/" + t)) return false;
        return true;
    }
};

/// The pack folder of GameWithPack with its old pack, as tree() shows it.
inline std::map<std::string, std::string> old_pack_files() {
    return {{"config.yaml", "old: 1\n"},
            {"dumps/dumped.png", "dump"},
            {"notes.txt", "mine"},
            {"replacements/old1.png", "o1"},
            {"replacements/ui/old2.png", "o2"}};
}

}  // namespace kvr::test
