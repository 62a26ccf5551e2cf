#include "download/setup_python.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/zip_extract.h"
#include "archive/zip_reader.h"
#include "collection/project_layout.h"
#include "download/sha256.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Entry names become paths below the staging folder, so anything that could
// point elsewhere is refused: absolute names, drive letters, backslashes and
// "..". "." and empty components ("a//b") are harmless and allowed.
bool name_is_safe(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool exists_nofollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

void remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// target + suffix on the last component; a trailing "/" of target is dropped
// so that "x/python/" stages in "x/python.new", not "x/python/.new".
std::string sibling(std::string target, const char* suffix) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    return target + suffix;
}

bool extract_all(const std::string& archive, const std::vector<ZipEntry>& entries, const std::string& staging,
                 std::string& error) {
    for (const ZipEntry& entry : entries) {
        // With a ._pth file beside it the embeddable interpreter builds its
        // module path from that file alone (PYTHONPATH ignored, site not
        // imported); the build scripts need the ordinary module path.
        if (entry.name.ends_with("._pth")) continue;
        const std::string out_path = staging + "/" + entry.name;
        const fs::path out = fs_path(out_path);
        std::error_code ec;
        if (entry.name.ends_with("/")) {
            fs::create_directories(out, ec);
            continue;
        }
        fs::create_directories(out.parent_path(), ec);
        const ZipExtractFailure f = zip_extract_file(archive, entry, path_utf8(out), error, ec);
        if (f == ZipExtractFailure::Archive) return false;
        if (f != ZipExtractFailure::None) {
            error = "Schreiben fehlgeschlagen: " + out_path;
            return false;
        }
    }
    return true;
}

}  // namespace

std::string python_download_url() {
    const char* v = std::getenv(kPythonUrlOverrideVar);
    if (v != nullptr && *v != '\0') return v;
    return kPythonUrl;
}

bool python_present(const std::string& root) {
    std::error_code ec;
    const fs::path exe = fs_path(root + "/" + layout::kToolsPython + "/" + kPythonExeName);
    return fs::is_regular_file(fs::status(exe, ec));
}

bool install_python_zip(const std::string& archive, const std::string& expected, const std::string& target,
                        std::string& error) {
    if (sha256_file(archive) != expected) {
        error = "Prüfsumme passt nicht (Download beschädigt)";
        return false;
    }
    std::vector<ZipEntry> entries;
    if (!zip_list(archive, entries, error)) return false;
    for (const ZipEntry& entry : entries) {
        if (!name_is_safe(entry.name)) {
            error = "Ungültiger Name im Python-Paket: " + entry.name;
            return false;
        }
    }

    const std::string new_dir = sibling(target, ".new");
    const std::string old_dir = sibling(target, ".old");
    const fs::path target_p = fs_path(target);
    const fs::path new_p = fs_path(new_dir);
    const fs::path old_p = fs_path(old_dir);

    // A crash between the two renames of an earlier swap leaves only the old
    // copy; put it back first so that a failure below cannot lose it.
    std::error_code ec;
    if (!exists_nofollow(target_p) && exists_nofollow(old_p)) fs::rename(old_p, target_p, ec);
    remove_tree(new_p);
    remove_tree(old_p);
    fs::create_directories(new_p, ec);
    if (ec || !fs::is_directory(fs::status(new_p, ec))) {
        error = "Ordner lässt sich nicht anlegen: " + new_dir;
        remove_tree(new_p);
        return false;
    }

    if (!extract_all(archive, entries, new_dir, error)) {
        remove_tree(new_p);
        return false;
    }

    // The new installation reaches the disk before it takes the old one's
    // place: after a power cut python.exe must not be there but empty.
    if (!flush_tree(new_dir, ec)) {
        error = "Schreiben fehlgeschlagen: " + new_dir;
        remove_tree(new_p);
        return false;
    }
    const bool had_target = exists_nofollow(target_p);
    if (had_target) {
        rename_durably(path_utf8(target_p), path_utf8(old_p), ec);
        if (ec) {
            error = file_error_message("Altes Python lässt sich nicht ersetzen: ", target, ec);
            remove_tree(new_p);
            return false;
        }
    }
    rename_durably(path_utf8(new_p), path_utf8(target_p), ec);
    if (ec) {
        error = file_error_message("Python lässt sich nicht einsetzen: ", target, ec);
        std::error_code ignored;
        if (had_target) rename_durably(path_utf8(old_p), path_utf8(target_p), ignored);
        remove_tree(new_p);
        return false;
    }
    remove_tree(old_p);
    return true;
}

}  // namespace kvr
