#include "mods/texture_pack_import.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "archive/zip_reader.h"
#include "collection/project_layout.h"
#include "mods/texture_pack_rules.h"
#include "platform/file_copy.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Files

bool write_open_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (size > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

// Writes `size` bytes to `path`, creating its folders first.
bool write_bytes(const fs::path& path, const void* data, std::size_t size, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const bool ok = write_open_file(path, data, size);
    if (!ok || ec) {
        error = "Datei lässt sich nicht schreiben: " + path_utf8(path);
        return false;
    }
    return true;
}

// Whole file into `data` (reused between files, so only the largest one is held).
bool read_whole(const fs::path& path, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    in.seekg(0);
    data.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) return false;
    return true;
}

// An entry of any kind, links not followed.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A regular file, links not followed. Only such a config.yaml.new is ours.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Follows links; a path whose status cannot be determined counts as absent.
bool exists_followed(const fs::path& p) {
    std::error_code ec;
    const bool e = fs::exists(p, ec);
    return e && !ec;
}

bool rename_ok(const fs::path& from, const fs::path& to, std::string* system_text = nullptr) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec && system_text) *system_text = ec.message();
    return !ec;
}

// A file over another (or over nothing), in one step on every platform.
bool replace_ok(const fs::path& from, const fs::path& to) {
    std::string sys;
    return replace_file(path_utf8(from), path_utf8(to), sys);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

void remove_all_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// ---------------------------------------------------------------------------
// Mod state

bool update_state(const std::string& game_dir, bool enable, std::string& error) {
    const fs::path state = fs_path(game_dir) / fs_path(layout::kModState);
    fs::path tmp = state;
    tmp += ".tmp";

    // Only a missing file counts as empty. One that is there but cannot be
    // read is left alone: rewriting it would drop every other writer's entries.
    std::string current;
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    const fs::file_status st = fs::status(state, ec);
    if (fs::exists(st)) {
        if (!fs::is_regular_file(st) || !read_whole(state, bytes)) {
            error = "Mod-Auswahl (state.toml) lässt sich nicht speichern.";
            return false;
        }
        current.assign(bytes.begin(), bytes.end());
    }
    const std::string text = mod_state_set_hd_textures(current, enable, hd_textures_bundled_version(game_dir));
    if (!write_bytes(tmp, text.data(), text.size(), error)) return false;
    std::string sys;
    if (!replace_file(path_utf8(tmp), path_utf8(state), sys)) {
        remove_quietly(tmp);
        error = "Mod-Auswahl (state.toml) lässt sich nicht speichern.";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The pack folder

struct PackPaths {
    fs::path dir;           // P = G/mods/texture-packs/<serial>
    fs::path replacements;  // installed images
    fs::path config;        // installed config.yaml
    fs::path staging;       // replacements.import-tmp
    fs::path old_replacements;
    fs::path new_config;
    fs::path old_config;
};

PackPaths pack_dir(const std::string& game_dir, const std::string& serial) {
    PackPaths p;
    p.dir = fs_path(game_dir) / fs_path(layout::kTexturePacks) / fs_path(serial);
    p.replacements = p.dir / layout::kPackReplacements;
    p.config = p.dir / layout::kPackConfig;
    p.staging = p.dir / layout::kPackStaging;
    p.old_replacements = p.dir / layout::kPackOldReplacements;
    p.new_config = p.dir / layout::kPackNewConfig;
    p.old_config = p.dir / layout::kPackOldConfig;
    return p;
}

// Undoes an import that has not swapped its images in yet. The staging folder
// goes last: as long as it exists, a later call knows that the old pack has
// to be put back (and that config.yaml.new was never part of the pack).
void roll_back(const PackPaths& p) {
    remove_quietly(p.new_config);
    bool restored = !is_file(p.new_config);
    if (present(p.old_replacements) && !present(p.replacements))
        restored = rename_ok(p.old_replacements, p.replacements) && restored;
    if (present(p.old_config) && !present(p.config)) restored = rename_ok(p.old_config, p.config) && restored;
    if (restored) remove_all_quietly(p.staging);
}

// Brings the pack folder back to "old pack" or "new pack" after an import was
// cut short, judged by what is there: the staging folder exists until the new
// images have taken the place of the old ones.
void settle(const PackPaths& p) {
    if (present(p.staging)) {
        roll_back(p);
        return;
    }
    if (present(p.replacements)) {
        // The new images are in place; only the config and the clean-up may be missing.
        if (is_file(p.new_config)) replace_ok(p.new_config, p.config);
    } else {
        // No pack in place: an old one that was moved aside is all there is.
        if (present(p.old_replacements)) rename_ok(p.old_replacements, p.replacements);
        if (present(p.old_config) && !present(p.config)) rename_ok(p.old_config, p.config);
        remove_quietly(p.new_config);
    }
    remove_all_quietly(p.old_replacements);
    remove_quietly(p.old_config);
}

// Clean-up of a failed import before the swap (nothing of the old pack moved).
void clean_up(const PackPaths& p) {
    remove_quietly(p.new_config);
    if (!is_file(p.new_config)) remove_all_quietly(p.staging);
}

// ---------------------------------------------------------------------------
// Collecting the names of a source

bool is_zip_name(const fs::path& source) {
    std::string ext = path_utf8(source.filename().extension());
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".zip";
}

// Relative "/" paths of every regular file below `root` (links to files
// followed, links to folders not entered), sorted.
bool walk_files(const fs::path& root, std::vector<std::string>& names, std::string& error) {
    std::string prefix = path_utf8(root);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';

    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec);
    const fs::recursive_directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // The type comes from the directory listing; only links cost a stat.
        fs::file_status st = it->symlink_status(type_ec);
        if (!type_ec && fs::is_symlink(st)) st = it->status(type_ec);
        if (type_ec || !fs::is_regular_file(st)) continue;
        std::string rel = path_utf8(it->path());
        if (rel.compare(0, prefix.size(), prefix) == 0)
            rel.erase(0, prefix.size());
        else
            rel = path_utf8(it->path().lexically_relative(root));
        names.push_back(std::move(rel));
    }
    if (ec) {
        error = "Ordner lässt sich nicht lesen: " + ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

// ---------------------------------------------------------------------------
// Import, removal, presence

bool import_impl(const std::string& source, const std::string& game_dir, const std::string& serial,
                 const TextureProgress& progress, std::string& error, std::uint64_t* image_count) {
    const fs::path src = fs_path(source);
    const bool zip = is_zip_name(src);

    std::vector<std::string> names;
    std::map<std::string, ZipEntry> entries;
    if (zip) {
        std::vector<ZipEntry> listed;
        if (!zip_list(source, listed, error)) return false;
        names.reserve(listed.size());
        for (ZipEntry& e : listed) {
            names.push_back(e.name);
            entries[e.name] = std::move(e);
        }
    } else {
        std::error_code ec;
        if (!fs::is_directory(src, ec)) {
            error = "Quelle ist weder eine ZIP-Datei noch ein Ordner.";
            return false;
        }
        if (!walk_files(src, names, error)) return false;
    }

    std::vector<PackCopy> plan;
    if (!texture_pack_plan(names, plan, error)) return false;
    if (zip)
        for (const PackCopy& c : plan)
            if (!zip_entry_supported(entries[c.source], error)) return false;

    const PackPaths p = pack_dir(game_dir, serial);
    settle(p);
    {
        std::error_code ec;
        fs::create_directories(p.dir, ec);
        // A staging folder that survived the clean-up is not ours to fill.
        if (ec || !fs::create_directory(p.staging, ec) || ec) {
            error = "Paketordner lässt sich nicht anlegen: " + path_utf8(p.dir);
            return false;
        }
    }

    const std::uint64_t total = plan.size();
    std::uint64_t done = 0;
    std::uint64_t images = 0;
    bool config_staged = false;
    std::vector<std::uint8_t> data;
    fs::path made_dir = p.staging;  // the folder last created for a file
    for (const PackCopy& c : plan) {
        if (zip && !zip_read(source, entries[c.source], data, error)) {
            clean_up(p);
            return false;
        }

        fs::path dest;
        if (c.target == layout::kPackConfig) {
            dest = p.new_config;
            config_staged = true;
        } else {
            dest = p.staging / fs_path(std::string_view(c.target).substr(13));  // after "replacements/"
            ++images;
        }
        // Most images share their folder with the one before; create each folder once.
        std::error_code dir_ec;
        if (dest.parent_path() != made_dir && dest.parent_path() != p.dir) {
            fs::create_directories(dest.parent_path(), dir_ec);
            if (!dir_ec) made_dir = dest.parent_path();
        }
        bool ok = !dir_ec;
        if (ok && zip) {
            ok = write_open_file(dest, data.data(), data.size());
        } else if (ok) {
            // From a folder the system copies the bytes itself, without a
            // round trip through this process's memory.
            const FileCopyFailure f = copy_file_data(path_utf8(src / fs_path(c.source)), path_utf8(dest));
            if (f == FileCopyFailure::Source) {
                clean_up(p);
                error = "Datei lässt sich nicht lesen: " + c.source;
                return false;
            }
            ok = f == FileCopyFailure::None;
        }
        if (!ok) {
            clean_up(p);
            error = "Datei lässt sich nicht schreiben: " + path_utf8(dest);
            return false;
        }
        ++done;
        if (progress) progress(done, total);
    }

    // Swap. Until the staging folder is renamed, everything can be undone.
    const bool had_config = exists_followed(p.config);
    const bool had_replacements = exists_followed(p.replacements);
    std::string sys;
    bool config_moved = false;
    if (had_config) {
        if (!rename_ok(p.config, p.old_config, &sys)) {
            clean_up(p);
            error = "config.yaml lässt sich nicht ersetzen: " + sys;
            return false;
        }
        config_moved = true;
    }
    bool replacements_moved = false;
    if (had_replacements) {
        if (!rename_ok(p.replacements, p.old_replacements, &sys)) {
            if (config_moved) rename_ok(p.old_config, p.config);
            roll_back(p);
            error = "Altes Paket lässt sich nicht ersetzen: " + sys;
            return false;
        }
        replacements_moved = true;
    }
    if (!rename_ok(p.staging, p.replacements, &sys)) {
        if (replacements_moved) rename_ok(p.old_replacements, p.replacements);
        if (config_moved) rename_ok(p.old_config, p.config);
        roll_back(p);
        error = "Paket lässt sich nicht übernehmen: " + sys;
        return false;
    }
    if (config_staged) replace_ok(p.new_config, p.config);
    remove_quietly(p.new_config);
    remove_all_quietly(p.old_replacements);
    remove_quietly(p.old_config);

    if (image_count) *image_count = images;
    return update_state(game_dir, true, error);
}

bool remove_impl(const std::string& game_dir, const std::string& serial, std::string& error) {
    const PackPaths p = pack_dir(game_dir, serial);
    std::error_code ec;
    fs::remove_all(p.replacements, ec);
    if (!ec) fs::remove(p.config, ec);
    if (ec) {
        error = "Paket lässt sich nicht löschen: " + ec.message();
        return false;
    }
    return update_state(game_dir, false, error);
}

bool present_impl(const std::string& game_dir, const std::string& serial) {
    const PackPaths p = pack_dir(game_dir, serial);
    std::vector<std::string> names;
    std::string error;
    walk_files(p.replacements, names, error);  // a missing folder or a failing walk: what was found so far
    for (std::string& n : names) n.insert(0, "replacements/");
    if (names.empty()) return false;
    std::vector<PackCopy> plan;
    return texture_pack_plan(names, plan, error);
}

}  // namespace

bool texture_pack_import(const std::string& source, const std::string& game_dir, const std::string& serial,
                         const TextureProgress& progress, std::string& error, std::uint64_t* image_count) {
    try {
        return import_impl(source, game_dir, serial, progress, error, image_count);
    } catch (const std::exception& e) {
        error = std::string("Ungültiger Dateiname im Paket (") + e.what() + ").";
        try {
            clean_up(pack_dir(game_dir, serial));
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool texture_pack_remove(const std::string& game_dir, const std::string& serial, std::string& error) {
    try {
        return remove_impl(game_dir, serial, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool texture_pack_present(const std::string& game_dir, const std::string& serial) {
    try {
        return present_impl(game_dir, serial);
    } catch (const std::exception&) {
        return false;
    }
}

void texture_pack_recover(const std::string& game_dir, const std::string& serial) {
    try {
        settle(pack_dir(game_dir, serial));
    } catch (const std::exception&) {
    }
}

std::string hd_textures_bundled_version(const std::string& game_dir) {
    try {
        const fs::path d = fs_path(game_dir) / fs_path(layout::kBundledHdTextures);
        std::vector<std::string> found;
        std::error_code ec;
        fs::directory_iterator it(d, ec);
        const fs::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec) && !type_ec) found.push_back(path_utf8(it->path().filename()));
        }
        return found.size() == 1 ? found.front() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kvr
