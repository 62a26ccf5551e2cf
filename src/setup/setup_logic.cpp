/*
 * Turns facts about an install folder, a disc image or a game selection into verdicts, byte counts
 * and argument lists for the setup front ends. Nothing here starts a process: the command builders
 * return vectors whose first element is the interpreter, so find_python has to yield a result
 * before its output goes into them. The folder check runs in two steps, probe_root touching the
 * disk and check_root judging the numbers it gave. Disc checks work likewise, with exit codes of
 * finished runs passed to classify_disc and its verdict to disc_status_text. No state is kept
 * between calls.
 */
#include "setup/setup_logic.h"

#include <SDL3/SDL_stdinc.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "collection/game_catalogue.h"
#include "collection/project_layout.h"
#include "platform/os.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kvr {

namespace {

// The copy is the start of each command, which the builders then extend. An empty list would leave
// the script path in the program's place.
std::vector<std::string> with_python(const std::vector<std::string>& python) { return python; }

std::string join(const std::string& root, const char* rel) { return root + "/" + rel; }

// The error_code overload makes an unreadable or missing path count as "no directory" instead of
// throwing.
bool dir_exists(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

// ---------------------------------------------------------------------------
// Install folder

void probe_root(const std::string& root, std::uint64_t& free_out, bool& writable_out) {
    std::error_code ec;
    // Some platforms answer a space query for a path that does not exist
    // with the space of its volume; a missing folder has no room at all.
    const fs::space_info info = fs::space(fs_path(root), ec);
    // A failed query fills the fields with the largest value, so ec must be tested before
    // `available` is used. Otherwise an error would look like endless room.
    free_out = ec || !dir_exists(fs_path(root)) ? 0 : static_cast<std::uint64_t>(info.available);

    const fs::path probe = fs_path(root) / fs_path(layout::kWriteTest);
    bool ok = false;
    {
        // The inner scope closes the stream before the remove below, because Windows does not
        // delete a file that is still open this way.
        std::ofstream f(probe, std::ios::binary | std::ios::trunc);
        if (f) {
            f.put('x');
            // Without the flush the byte could stay in the stream's buffer, and a full disk would
            // not show in the state read next.
            f.flush();
            ok = static_cast<bool>(f);
        }
    }
    writable_out = ok;
    fs::remove(probe, ec);  // a leftover is overwritten by the next probe
}

RootCheck check_root(const std::string& root, bool check_length, int games, bool toolchain_missing,
                     std::uint64_t free_bytes, bool writable) {
    RootCheck r;
    r.writable = writable;
    r.free_bytes = free_bytes;
    int chars = 0;
    for (const char c : root) {
        const auto b = static_cast<unsigned char>(c);
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "ü" is C3 BC: only C3
        // is counted, so it adds one character, while both bytes set bad_chars.
        if ((b & 0xC0) != 0x80) ++chars;
        if (b >= 0x80) r.bad_chars = true;
    }
    r.too_long = check_length && chars > kMaxRootChars;
    // A negative count means no game; it must not wrap into a huge need.
    const std::uint64_t g = games > 0 ? static_cast<std::uint64_t>(games) : 0;
    // Two games with the toolchain missing need 2 * 1073741824 + 1288490188 = 3435973836 bytes.
    // Exactly that much free space still passes, and an unknown amount, reported as 0, fails as
    // soon as anything is needed.
    r.need_bytes = g * kBytesPerGame;
    if (toolchain_missing) r.need_bytes += kToolchainBytes;
    r.low_space = r.free_bytes < r.need_bytes;
    return r;
}

bool path_is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs_path(path), ec);
}

// ---------------------------------------------------------------------------
// Disc verdicts

std::string disc_status_text(DiscStatus status, const CollectionGame& game, const CollectionGame* other) {
    switch (status) {
    case DiscStatus::None: return {};
    case DiscStatus::Checking: return "Wird geprüft...";
    case DiscStatus::Recognized: return std::string(game.title) + " (" + game.serial + ") erkannt";
    case DiscStatus::UnknownImage: return "Unbekanntes Image: Prüfsumme passt nicht";
    case DiscStatus::WrongGame:
        // Without `other` the text stays general, so a caller that cannot name the game may pass
        // null.
        return std::string("Falsches Spiel: das ist ") + (other ? other->title : "ein anderes Spiel");
    case DiscStatus::NotFound: return "Datei nicht gefunden";
    case DiscStatus::Deferred: return "CHD-Abbild: wird beim Bauen geprüft";
    case DiscStatus::CheckFailed: return "Prüfung fehlgeschlagen";
    }
    return {};
}

// Exit code 3 is the only one that leads to a look at the second run. With 3 and then 0 the image
// belongs to the other game; with 3 and -1 (not run) it counts as unknown. Any other non-zero
// first code means the check itself failed.
DiscStatus classify_disc(bool exists, int first_exit, int second_exit) {
    if (!exists) return DiscStatus::NotFound;
    if (first_exit == 0) return DiscStatus::Recognized;
    if (first_exit == 3) return second_exit == 0 ? DiscStatus::WrongGame : DiscStatus::UnknownImage;
    return DiscStatus::CheckFailed;
}

bool disc_check_deferred(const std::string& path) {
    // Keeps `size() - 4` below from wrapping around for short names.
    if (path.size() < 4) return false;
    static const char ext[] = ".chd";
    for (size_t i = 0; i < 4; ++i) {
        // std::tolower is undefined for negative values, which bytes of a UTF-8 name can be where
        // char is signed.
        const auto c = static_cast<unsigned char>(path[path.size() - 4 + i]);
        if (std::tolower(c) != ext[i]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Script command lines

std::vector<std::string> python_command(const std::string& root, bool windows, const std::string& path_list,
                                        const PathExists& exists) {
    if (windows) {
        const std::string candidate = root + "/" + layout::kToolsPython + "/python.exe";
        if (exists && exists(candidate)) return {candidate};
        return {};
    }
    size_t begin = 0;
    // After the last piece `begin` becomes size + 1, which ends the loop. An empty list gives one
    // empty piece and then stops.
    while (begin <= path_list.size()) {
        size_t end = path_list.find(':', begin);
        if (end == std::string::npos) end = path_list.size();
        std::string piece = path_list.substr(begin, end - begin);
        begin = end + 1;
        // Tested before the slashes are trimmed, so an entry "/" is kept and becomes "/python3",
        // while "/opt/bin/" becomes "/opt/bin/python3".
        if (piece.empty()) continue;
        while (!piece.empty() && piece.back() == '/') piece.pop_back();
        const std::string candidate = piece + "/python3";
        if (exists && exists(candidate)) return {candidate};
    }
    return {};
}

std::vector<std::string> find_python(const std::string& root) {
    const char* path = SDL_getenv("PATH");
    // A std::string must not be built from null, so an unset PATH is passed as an empty list.
    return python_command(root, kIsWindows, path ? path : "", path_is_file);
}

std::vector<std::string> tools_check_cmd(const std::vector<std::string>& python, const std::string& root) {
    auto v = with_python(python);
    v.push_back(join(root, layout::kToolsScript));
    v.emplace_back("check");
    return v;
}

std::vector<std::string> fetch_toolchain_cmd(const std::vector<std::string>& python, const std::string& root) {
    auto v = with_python(python);
    v.push_back(join(root, layout::kToolsScript));
    v.emplace_back("fetch");
    v.emplace_back("toolchain");
    return v;
}

std::vector<std::string> verify_disc_cmd(const std::vector<std::string>& python, const std::string& root,
                                         const std::string& game_id, const std::string& disc_path,
                                         bool skip_hash_check) {
    // The verifier is given the game's own folder as its project root.
    const std::string g = root + "/" + layout::kGamesFolder + "/" + game_id;
    auto v = with_python(python);
    v.push_back(join(root, layout::kVelkorCli));
    v.insert(v.end(), {"verify-disc", "--config", g + "/" + layout::kGameToml, "--project-root", g, "--disc",
                       disc_path, "--json-progress"});
    if (skip_hash_check) v.emplace_back("--skip-hash-check");
    return v;
}

std::vector<std::string> build_cmd(const std::vector<std::string>& python, const std::string& root,
                                   const BuildRequest& request) {
    auto v = with_python(python);
    v.push_back(join(root, layout::kBuildAllScript));
    // Walking the catalogue rather than the map fixes the order of the games and drops ids the
    // catalogue does not know.
    for (const auto& g : kGames) {
        auto it = request.discs.find(g.id);
        if (it == request.discs.end() || it->second.empty()) continue;
        v.push_back(std::string("--") + g.id);
        v.push_back(it->second);
    }
    // The last flag pairs with SetupProcess::stop, which closes the child's input when the run was
    // started with an input pipe.
    v.insert(v.end(), {"--install", join(root, layout::kPlay), "--no-launcher", "--json-progress",
                       "--stop-on-stdin-eof"});
    if (request.jobs > 0) {
        v.emplace_back("--jobs");
        v.push_back(std::to_string(request.jobs));
    }
    if (request.build_type == "dev") {
        v.emplace_back("--build-type");
        v.emplace_back("dev");
    }
    if (!request.bios.empty()) {
        v.emplace_back("--bios");
        v.push_back(request.bios);
    }
    if (request.skip_hash_check) v.emplace_back("--skip-hash-check");
    return v;
}

std::vector<std::string> android_cmd(const std::vector<std::string>& python, const std::string& root,
                                     const std::vector<std::string>& args) {
    auto v = with_python(python);
    v.push_back(join(root, layout::kAndroidScript));
    v.insert(v.end(), args.begin(), args.end());
    return v;
}

bool tools_check_failed(int exit_code, const std::vector<SetupEvent>& events) {
    if (exit_code == 0) return false;
    // A blocking report shows that the check did run and found a problem, so its non-zero code is
    // a result and not a breakdown.
    for (const auto& e : events)
        if (e.blocking) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Android readiness

bool android_games_ready(const std::string& root) {
    for (const auto& g : kGames) {
        if (path_is_file(root + "/" + layout::kPlayGames + "/" + g.id + "/" + layout::kDiscCfg)) return true;
    }
    return false;
}

std::uint64_t android_need_bytes(const std::string& root, const std::vector<std::string>& ids) {
    std::uint64_t need = kAndroidBaseBytes;
    for (const auto& id : ids) {
        const fs::path build = fs_path(root) / layout::kGamesFolder / fs_path(id) / layout::kBuildAndroid;
        // Only the folder's existence counts, not what it holds. With neither folder present,
        // "kvr2000" plus one other game needs 300000000 + 1150000000 + 750000000 = 2200000000
        // bytes; once the kvr2000 folder exists, 1050000000. An id listed twice is counted twice.
        if (dir_exists(build)) continue;
        need += id == "kvr2000" ? kAndroidBytesKvr2000 : kAndroidBytesOther;
    }
    return need;
}

}  // namespace kvr
