#include "mods/texture_pack_import.h"

#include <SDL3/SDL_log.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/zip_extract.h"
#include "archive/zip_reader.h"
#include "collection/project_layout.h"
#include "mods/texture_pack_rules.h"
#include "platform/disk_space.h"
#include "platform/file_copy.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/folder_list.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Journals: written before an operation's first rename, removed after its
// last step. Their presence alone is the record; the content is for people.
constexpr const char* kImportJournal = "kvr-import.journal";
constexpr const char* kRemovalJournal = "kvr-removal.journal";
// Where a removal puts the pack before it deletes it.
constexpr const char* kRemovingReplacements = "replacements.remove";
constexpr const char* kRemovingConfig = "config.yaml.remove";

// ---------------------------------------------------------------------------
// [SECTION] Files

bool fail_with(std::string& error, const char* text, const fs::path& path, const std::error_code& ec) {
    error = file_error_message(text, path_utf8(path), ec);
    return false;
}

// Writes `size` bytes to `path`, creating its folders first.
bool write_bytes(const fs::path& path, const void* data, std::size_t size, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec || !write_file_data(path_utf8(path), data, size, false, ec))
        return fail_with(error, "Datei lässt sich nicht schreiben: ", path, ec);
    return true;
}

// Whole file into `data`.
bool read_whole(const fs::path& path, std::vector<std::uint8_t>& data, std::error_code& ec) {
    InputFile in;
    if (!in.open(path_utf8(path), ec)) return false;
    data.resize(static_cast<std::size_t>(in.size()));
    if (!data.empty() && !in.read_at(0, data.data(), data.size(), ec)) {
        if (!ec) ec = std::make_error_code(std::errc::io_error);  // shorter than it said
        return false;
    }
    return true;
}

// An entry of any kind, links not followed.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A regular file, links not followed. Only such a config.yaml(.new) is ours.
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

bool rename_entry(const fs::path& from, const fs::path& to, std::error_code& ec) {
    return rename_durably(path_utf8(from), path_utf8(to), ec);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

void flush_quietly(const fs::path& folder) {
    std::error_code ec;
    flush_folder(path_utf8(folder), ec);
}

// Entries below `dir` (not followed into links), for a progress total.
std::uint64_t count_below(const fs::path& dir) {
    std::uint64_t n = 0;
    std::vector<fs::path> folders{dir};
    std::vector<FolderEntry> listed;
    while (!folders.empty()) {
        const fs::path d = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        list_folder(path_utf8(d), listed, ec);
        n += listed.size();
        for (const FolderEntry& e : listed)
            if (e.type == FolderEntry::Type::Folder) folders.push_back(d / fs_path(e.name));
    }
    return n;
}

// Deletes `root` and everything below it (links are deleted, not followed),
// deepest first, reporting (entries deleted, entries in all) as it goes. On
// failure `failed` names the entry that stayed.
bool delete_tree(const fs::path& root, const TextureProgress& progress, fs::path& failed, std::error_code& ec) {
    ec.clear();
    if (!present(root)) return true;
    const bool folder = fs::is_directory(fs::symlink_status(root, ec));
    const std::uint64_t total = (folder ? count_below(root) : 0) + 1;
    std::uint64_t done = 0;
    const auto removed = [&] {
        ++done;
        if (progress) progress(std::min(done, total), total);
    };
    const auto remove_one = [&](const fs::path& p) {
        if (!fs::remove(p, ec) && ec) {
            failed = p;
            return false;
        }
        removed();
        return true;
    };
    if (!folder) return remove_one(root);
    // Each folder is listed once; its sub-folders are done before it is removed.
    struct Folder {
        fs::path path;
        bool listed = false;
    };
    std::vector<Folder> stack{{root}};
    std::vector<FolderEntry> listed;
    while (!stack.empty()) {
        if (stack.back().listed) {
            const fs::path dir = std::move(stack.back().path);
            stack.pop_back();
            if (!remove_one(dir)) return false;
            continue;
        }
        stack.back().listed = true;
        const fs::path dir = stack.back().path;
        if (!list_folder(path_utf8(dir), listed, ec)) {
            failed = dir;
            return false;
        }
        for (const FolderEntry& e : listed) {
            const fs::path p = dir / fs_path(e.name);
            if (e.type == FolderEntry::Type::Folder) stack.push_back({p});
            else if (!remove_one(p)) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Mod state

bool update_state(const std::string& game_dir, bool enable, std::string& error) {
    static const char* const kNotSaved = "Mod-Auswahl (state.toml) lässt sich nicht speichern: ";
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
        if (!fs::is_regular_file(st)) return fail_with(error, kNotSaved, state, not_a_regular_file_error());
        if (!read_whole(state, bytes, ec)) return fail_with(error, kNotSaved, state, ec);
        current.assign(bytes.begin(), bytes.end());
    }
    const std::string text = mod_state_set_hd_textures(current, enable, hd_textures_bundled_version(game_dir));
    if (!write_bytes(tmp, text.data(), text.size(), error)) return false;
    if (!replace_file(path_utf8(tmp), path_utf8(state), ec)) {
        remove_quietly(tmp);
        return fail_with(error, kNotSaved, state, ec);
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] The pack folder

struct PackPaths {
    fs::path dir;           // P = G/mods/texture-packs/<serial>
    fs::path replacements;  // installed images
    fs::path config;        // installed config.yaml
    fs::path staging;       // replacements.import-tmp
    fs::path old_replacements;
    fs::path new_config;
    fs::path old_config;
    fs::path removing_replacements;
    fs::path removing_config;
    fs::path import_journal;
    fs::path removal_journal;
};

PackPaths pack_dir(const std::string& game_dir, const std::string& serial) {
    PackPaths p;
    // Packs hold deep folders and long names: everything below P is composed
    // from a path that works past 260 characters on Windows.
    p.dir = fs_tree_path(game_dir) / fs_path(layout::kTexturePacks) / fs_path(serial);
    p.replacements = p.dir / layout::kPackReplacements;
    p.config = p.dir / layout::kPackConfig;
    p.staging = p.dir / layout::kPackStaging;
    p.old_replacements = p.dir / layout::kPackOldReplacements;
    p.new_config = p.dir / layout::kPackNewConfig;
    p.old_config = p.dir / layout::kPackOldConfig;
    p.removing_replacements = p.dir / kRemovingReplacements;
    p.removing_config = p.dir / kRemovingConfig;
    p.import_journal = p.dir / kImportJournal;
    p.removal_journal = p.dir / kRemovalJournal;
    return p;
}

bool write_journal(const fs::path& journal, const char* what, std::string& error) {
    std::error_code ec;
    const std::string text =
        std::string(what) + " des Texturpakets läuft; der Launcher räumt beim nächsten Start auf.\n";
    if (!write_file_data(path_utf8(journal), text.data(), text.size(), true, ec) ||
        !flush_folder(path_utf8(journal.parent_path()), ec))
        return fail_with(error, "Datei lässt sich nicht schreiben: ", journal, ec);
    return true;
}

bool drop_journal(const fs::path& journal, std::string& error) {
    std::error_code ec;
    if (!fs::remove(journal, ec) && ec) return fail_with(error, "Datei lässt sich nicht löschen: ", journal, ec);
    flush_quietly(journal.parent_path());
    return true;
}

// Undoes an import that has not swapped its images in yet: the old pack
// comes back, the staged files go. The staging folder itself goes only after
// the journal: as long as both exist, the next attempt knows that the import
// was not complete, and an empty staging folder without a journal is removed
// by anyone.
bool undo_import(const PackPaths& p, std::string& error) {
    std::error_code ec;
    if (is_file(p.new_config) && !fs::remove(p.new_config, ec) && ec)
        return fail_with(error, "Datei lässt sich nicht löschen: ", p.new_config, ec);
    if (present(p.old_replacements) && !present(p.replacements) &&
        !rename_entry(p.old_replacements, p.replacements, ec))
        return fail_with(error, "Altes Paket lässt sich nicht zurückholen: ", p.old_replacements, ec);
    if (present(p.old_config) && !present(p.config) && !rename_entry(p.old_config, p.config, ec))
        return fail_with(error, "Altes Paket lässt sich nicht zurückholen: ", p.old_config, ec);
    std::vector<FolderEntry> staged;
    if (!list_folder(path_utf8(p.staging), staged, ec))
        return fail_with(error, "Ordner lässt sich nicht lesen: ", p.staging, ec);
    for (const FolderEntry& e : staged) {
        fs::path failed;
        if (!delete_tree(p.staging / fs_path(e.name), {}, failed, ec))
            return fail_with(error, "Datei lässt sich nicht löschen: ", failed, ec);
    }
    if (!drop_journal(p.import_journal, error)) return false;
    remove_quietly(p.staging);
    return true;
}

// Completes an import whose images are in place: its config.yaml, the clean-up
// of the old pack, the state file, the journal.
bool finish_import(const PackPaths& p, const std::string& game_dir, std::string& error) {
    std::error_code ec;
    if (is_file(p.new_config) && !replace_file(path_utf8(p.new_config), path_utf8(p.config), ec))
        return fail_with(error, "config.yaml lässt sich nicht ersetzen: ", p.config, ec);
    fs::path failed;
    if (!delete_tree(p.old_replacements, {}, failed, ec))
        return fail_with(error, "Altes Paket lässt sich nicht löschen: ", failed, ec);
    if (present(p.old_config) && !fs::remove(p.old_config, ec) && ec)
        return fail_with(error, "Altes Paket lässt sich nicht löschen: ", p.old_config, ec);
    if (!update_state(game_dir, true, error)) return false;
    return drop_journal(p.import_journal, error);
}

// Deletes what a removal renamed away, then its journal.
bool delete_removed(const PackPaths& p, const TextureProgress& progress, std::string& error) {
    std::error_code ec;
    fs::path failed;
    if (!delete_tree(p.removing_replacements, progress, failed, ec))
        return fail_with(error, "Paket lässt sich nicht löschen: ", failed, ec);
    if (present(p.removing_config) && !fs::remove(p.removing_config, ec) && ec)
        return fail_with(error, "Paket lässt sich nicht löschen: ", p.removing_config, ec);
    return drop_journal(p.removal_journal, error);
}

// Completes a removal: whatever of the pack is still in place is renamed
// away, the feature switched off, the renamed pack deleted.
bool finish_removal(const PackPaths& p, const std::string& game_dir, const TextureProgress& progress,
                    std::string& error) {
    std::error_code ec;
    if (present(p.replacements) && !present(p.removing_replacements) &&
        !rename_entry(p.replacements, p.removing_replacements, ec))
        return fail_with(error, "Paket lässt sich nicht löschen: ", p.replacements, ec);
    if (is_file(p.config) && !present(p.removing_config) && !rename_entry(p.config, p.removing_config, ec))
        return fail_with(error, "Paket lässt sich nicht löschen: ", p.config, ec);
    return update_state(game_dir, false, error) && delete_removed(p, progress, error);
}

// Brings the pack folder to a settled state: only what a journal says was
// cut off is acted on.
bool settle(const PackPaths& p, const std::string& game_dir, const TextureProgress& progress, std::string& error) {
    if (present(p.import_journal)) {
        // The staging folder exists until the new images have taken the place
        // of the old ones.
        const bool swapped = !present(p.staging);
        if (!(swapped ? finish_import(p, game_dir, error) : undo_import(p, error))) return false;
    } else if (std::error_code ec; fs::is_directory(fs::symlink_status(p.staging, ec))) {
        remove_quietly(p.staging);  // only when empty: then it holds nothing of anyone's
    }
    if (present(p.removal_journal) && !finish_removal(p, game_dir, progress, error)) return false;
    return true;
}

// Entries the import and the removal create for themselves. Outside an
// operation they are not ours, so an operation that finds one stops instead
// of overwriting it.
bool working_names_free(const PackPaths& p, std::string& error) {
    for (const fs::path* q : {&p.staging, &p.old_replacements, &p.new_config, &p.old_config, &p.removing_replacements,
                              &p.removing_config}) {
        if (present(*q)) {
            error = "Im Paketordner liegt schon " + path_utf8(*q) + "; bitte umbenennen oder löschen.";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Collecting the names of a source

bool is_zip_name(const fs::path& source) {
    std::string ext = path_utf8(source.filename().extension());
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".zip";
}

// What a folder pack holds.
struct FolderListing {
    std::vector<std::string> names;  // "/"-relative paths of the files, sorted
    // Links to files inside the folder: name -> the file they lead to. A link
    // whose target lies outside is not taken: a pack must not pull in
    // /etc/passwd or anyone's documents.
    std::map<std::string, fs::path> link_targets;
    // Sub-folders that could not be read, "/"-relative, with the reason.
    std::vector<std::pair<std::string, std::error_code>> unreadable;
};

bool inside(const fs::path& target, const std::string& root_prefix) {
    const std::string t = path_utf8(target);
    return t.size() > root_prefix.size() && t.compare(0, root_prefix.size(), root_prefix) == 0;
}

// Walks `root` (links to files followed when they stay inside, links to
// folders not entered). Only the root itself must be readable; sub-folders
// that are not are listed for the caller to judge.
bool walk_folder(const fs::path& root, FolderListing& out, std::string& error) {
    std::error_code ec;
    std::string root_prefix;
    const fs::path real_root = fs::canonical(root, ec);
    if (!ec) {
        root_prefix = path_utf8(real_root);
        if (root_prefix.empty() || root_prefix.back() != '/') root_prefix += '/';
    }

    std::vector<std::pair<fs::path, std::string>> folders{{root, std::string()}};
    std::vector<FolderEntry> listed;
    while (!folders.empty()) {
        auto [dir, rel] = std::move(folders.back());
        folders.pop_back();
        if (!list_folder(path_utf8(dir), listed, ec)) {
            if (rel.empty()) return fail_with(error, "Ordner lässt sich nicht lesen: ", dir, ec);
            // A folder that fails (also halfway) may hold more than was seen.
            out.unreadable.emplace_back(rel.substr(0, rel.size() - 1), ec);
        }
        for (const FolderEntry& e : listed) {
            std::string name = rel + e.name;
            const fs::path path = dir / fs_path(e.name);
            if (e.type == FolderEntry::Type::Folder) {
                folders.emplace_back(path, name + "/");
            } else if (e.type == FolderEntry::Type::File) {
                out.names.push_back(std::move(name));
            } else if (e.type == FolderEntry::Type::Link && !root_prefix.empty()) {
                std::error_code type_ec;
                if (!fs::is_regular_file(fs::status(path, type_ec)) || type_ec) continue;
                fs::path target = fs::canonical(path, type_ec);
                if (type_ec || !inside(target, root_prefix)) {
                    SDL_Log("kvr-collection: Verknüpfung %s zeigt aus dem Paket heraus; nicht übernommen",
                            path_utf8(path).c_str());
                    continue;
                }
                out.link_targets.emplace(name, std::move(target));
                out.names.push_back(std::move(name));
            }
        }
    }
    std::sort(out.names.begin(), out.names.end());
    return true;
}

// A folder that could not be read matters when an image inside it would have
// been taken (or would change which files are). An ignored one (a dumps
// folder, anything beside the replacement folder) does not.
bool unreadable_folders_matter(const fs::path& root, const FolderListing& listing, std::string& error) {
    if (listing.unreadable.empty()) return false;
    std::vector<std::string> probed = listing.names;
    const std::size_t first_probe = probed.size();
    static const char* const kProbe = "/kvr-probe.png";  // stands for any image in the folder
    for (const auto& [rel, ec] : listing.unreadable) probed.push_back(rel + kProbe);
    std::vector<PackCopy> plan;
    std::string plan_error;
    std::size_t culprit = 0;
    bool matters = !texture_pack_plan(probed, plan, plan_error);
    if (!matters) {
        for (const PackCopy& c : plan) {
            const auto from = probed.begin() + static_cast<std::ptrdiff_t>(first_probe);
            const auto at = std::find(from, probed.end(), c.source);
            if (at != probed.end()) {
                matters = true;
                culprit = static_cast<std::size_t>(at - probed.begin()) - first_probe;
                break;
            }
        }
    }
    for (const auto& [rel, ec] : listing.unreadable)
        if (!matters)
            SDL_Log("kvr-collection: Ordner %s lässt sich nicht lesen (%s); er gehört nicht zum Paket",
                    path_utf8(root / fs_path(rel)).c_str(), ec.message().c_str());
    if (!matters) return false;
    const auto& [rel, ec] = listing.unreadable[culprit];
    fail_with(error, "Ordner lässt sich nicht lesen: ", root / fs_path(rel), ec);
    return true;
}

std::string megabytes(std::uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

// ---------------------------------------------------------------------------
// [SECTION] Staging the files

// One file of the plan, with everything a worker needs decided beforehand:
// the workers only read and write, they look nothing up and convert no name.
struct StageJob {
    const ZipEntry* entry = nullptr;  // ZIP source
    std::string from;                 // folder source: the file to copy
    std::string shown_source;         // folder source: the name for "cannot be read"
    fs::path dest;
    std::string dest_utf8;
};

enum class StageResult { Done, Failed, Stopped };

// Writes one file into the staging area. A ZIP entry is streamed and, when
// it does not come out whole, removed again; a file of a folder pack is
// copied by the system.
StageResult stage_file(const std::string& source, const StageJob& job, const std::atomic<bool>* stop,
                       std::string& error) {
    std::error_code ec;
    if (job.entry) {
        switch (zip_extract_file(source, *job.entry, job.dest_utf8, error, ec, stop)) {
        case ZipExtractFailure::None: return StageResult::Done;
        case ZipExtractFailure::Archive: return StageResult::Failed;
        case ZipExtractFailure::Stopped: return StageResult::Stopped;
        case ZipExtractFailure::Destination: break;
        }
    } else {
        // From a folder the system copies the bytes itself, without a
        // round trip through this process's memory.
        const FileCopyFailure f = copy_file_data(job.from, job.dest_utf8, ec, false);
        if (f == FileCopyFailure::None) return StageResult::Done;
        if (f == FileCopyFailure::Source) {
            error = file_error_message("Datei lässt sich nicht lesen: ", job.shown_source, ec);
            return StageResult::Failed;
        }
    }
    fail_with(error, "Datei lässt sich nicht schreiben: ", job.dest, ec);
    return StageResult::Failed;
}

constexpr const char* kCancelled = "abgebrochen";

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// One file after the other on the calling thread.
bool stage_serially(const std::string& source, const std::vector<StageJob>& jobs, const TextureProgress& progress,
                    const std::atomic<bool>* cancel, std::string& error) {
    std::uint64_t done = 0;
    for (const StageJob& job : jobs) {
        const StageResult r = cancelled(cancel) ? StageResult::Stopped : stage_file(source, job, cancel, error);
        if (r == StageResult::Stopped) error = kCancelled;
        if (r != StageResult::Done) return false;
        ++done;
        if (progress) progress(done, jobs.size());
    }
    return true;
}

// The files are independent of each other until the swap, so a few workers
// write them at once, each taking the next file of the plan. The calling
// thread reports the progress (every count, in order) and passes a cancel on; the
// first failure in plan order is the one reported, and it stops the rest.
bool stage_in_parallel(const std::string& source, const std::vector<StageJob>& jobs, unsigned workers,
                       const TextureProgress& progress, const std::atomic<bool>* cancel, std::string& error) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> halt{false};  // a failure or a cancel: no file starts, running extractions stop
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t done = 0;
    unsigned running = 0;
    std::size_t failed_at = jobs.size();
    std::string failure;

    const auto work = [&] {
        for (;;) {
            if (cancelled(cancel)) halt.store(true);
            if (halt.load()) break;
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size()) break;
            std::string job_error;
            StageResult r = StageResult::Failed;
            try {
                r = stage_file(source, jobs[i], &halt, job_error);
            } catch (const std::exception& e) {
                job_error = std::string("Ungültiger Dateiname im Paket (") + e.what() + ").";
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (r == StageResult::Done) {
                ++done;
            } else if (r == StageResult::Failed) {
                if (i < failed_at) {
                    failed_at = i;
                    failure = std::move(job_error);
                }
                halt.store(true);
            }
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };

    if (cancelled(cancel)) {
        error = kCancelled;
        return false;
    }
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        try {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++running;
            }
            pool.emplace_back(work);
        } catch (const std::exception&) {
            // No more threads to be had: the ones started do the work.
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    if (pool.empty()) return stage_serially(source, jobs, progress, cancel, error);

    std::uint64_t reported = 0;
    bool user_cancelled = false;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The cancel flag belongs to the caller and nobody signals it: it is
        // looked at every 20 ms while the workers run.
        changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return done != reported || running == 0; });
        if (cancelled(cancel)) {
            user_cancelled = true;
            halt.store(true);
        }
        // Every count once, in order, as a serial import reports them.
        const std::uint64_t now = done;
        if (now != reported && progress) {
            lock.unlock();
            while (reported < now) progress(++reported, jobs.size());
            lock.lock();
        }
        reported = now;
        // The last workers may have ended while the counts were reported
        // unlocked: their files are still to be counted.
        if (running == 0 && done == reported) break;
    }
    lock.unlock();
    for (std::thread& t : pool) t.join();

    if (failed_at < jobs.size()) {
        error = std::move(failure);
        return false;
    }
    if (user_cancelled || done != jobs.size()) {
        error = kCancelled;
        return false;
    }
    return true;
}

unsigned default_workers(std::size_t files) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, 8u, std::max<std::size_t>(files, 1)}));
}

// ---------------------------------------------------------------------------
// [SECTION] Import, removal, presence

bool import_impl(const std::string& source, const std::string& game_dir, const std::string& serial,
                 const TextureProgress& progress, std::string& error, std::uint64_t* image_count,
                 const TextureImportControl& control) {
    const fs::path src = fs_tree_path(source);
    const bool zip = is_zip_name(src);

    std::vector<std::string> names;
    std::map<std::string, ZipEntry> entries;
    FolderListing listing;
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
        if (!walk_folder(src, listing, error)) return false;
        names = listing.names;
    }

    std::vector<PackCopy> plan;
    if (!texture_pack_plan(names, plan, error)) return false;
    if (!zip && unreadable_folders_matter(src, listing, error)) return false;
    if (zip)
        for (const PackCopy& c : plan)
            if (!zip_entry_streamable(entries[c.source], error)) return false;

    // Where each file of a folder pack is read from: a link inside the pack
    // by its target, everything else by its own name; neither may be a link
    // at the time of the copy (a link swapped in afterwards is refused).
    const auto open_path = [&](const PackCopy& c) {
        const auto link = listing.link_targets.find(c.source);
        return link != listing.link_targets.end() ? link->second : src / fs_path(c.source);
    };

    const PackPaths p = pack_dir(game_dir, serial);
    {
        std::error_code ec;
        fs::create_directories(p.dir, ec);
        if (ec) return fail_with(error, "Paketordner lässt sich nicht anlegen: ", p.dir, ec);
    }
    if (!settle(p, game_dir, {}, error) || !working_names_free(p, error)) return false;

    // The whole pack must fit beside the old one: a full disk halfway through
    // costs minutes, and an archive may claim any size.
    std::uint64_t need = 0;
    for (const PackCopy& c : plan) {
        std::uint64_t size = 0;
        if (zip) {
            size = entries[c.source].uncompressed_size;
        } else {
            std::error_code ec;
            size = fs::file_size(open_path(c), ec);
            if (ec) size = 0;
        }
        // ZIP64 sizes are any 64-bit numbers; their sum must not wrap around.
        need = size > UINT64_MAX - need ? UINT64_MAX : need + size;
    }
    {
        std::uint64_t available = 0;
        std::error_code ec;
        if (free_space(path_utf8(p.dir), available, ec) && need > available) {
            error = "zu wenig Platz: " + megabytes(need) + " nötig, " + megabytes(available) + " frei in " +
                    path_utf8(p.dir);
            return false;
        }
    }

    {
        std::error_code ec;
        if (!fs::create_directory(p.staging, ec) || ec)
            return fail_with(error, "Paketordner lässt sich nicht anlegen: ", p.staging,
                             ec ? ec : std::make_error_code(std::errc::file_exists));
    }
    if (!write_journal(p.import_journal, "Import", error)) {
        remove_quietly(p.import_journal);
        remove_quietly(p.staging);
        return false;
    }
    // Every failure from here until the swap puts the old pack back. Should
    // even that fail, the journal stays and the next settling retries.
    const auto undo = [&] {
        std::string undo_error;
        undo_import(p, undo_error);
        return false;
    };

    std::vector<StageJob> jobs(plan.size());
    std::uint64_t images = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PackCopy& c = plan[i];
        StageJob& job = jobs[i];
        if (c.target == layout::kPackConfig) {
            job.dest = p.new_config;
        } else {
            job.dest = p.staging / fs_path(std::string_view(c.target).substr(13));  // after "replacements/"
            ++images;
        }
        job.dest_utf8 = path_utf8(job.dest);
        if (zip) {
            job.entry = &entries[c.source];
        } else {
            job.from = path_utf8(open_path(c));
            job.shown_source = path_utf8(src / fs_path(c.source));
        }
    }
    // The folders first, each once and in plan order, so that the workers
    // only write files and never race to create the same folder. A file of
    // the plan where another one needs a folder ("a.png" and "a.png/b.png")
    // is found here, before anything is written, whatever the order in which
    // the workers would have got to them.
    {
        std::set<fs::path> made{p.staging, p.dir};
        std::set<fs::path> files;
        for (const StageJob& job : jobs) files.insert(job.dest);
        for (const StageJob& job : jobs) {
            const fs::path folder = job.dest.parent_path();
            if (made.count(folder)) continue;
            for (fs::path up = folder; !made.count(up) && up.has_relative_path(); up = up.parent_path()) {
                if (files.count(up)) {
                    fail_with(error, "Datei lässt sich nicht schreiben: ", job.dest,
                              std::make_error_code(std::errc::not_a_directory));
                    return undo();
                }
                if (up == up.parent_path()) break;
            }
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec) {
                fail_with(error, "Datei lässt sich nicht schreiben: ", job.dest, ec);
                return undo();
            }
            made.insert(folder);
        }
    }
    const unsigned workers = control.workers ? control.workers : default_workers(jobs.size());
    const bool staged = workers <= 1 || jobs.size() <= 1
                            ? stage_serially(source, jobs, progress, control.cancel, error)
                            : stage_in_parallel(source, jobs, std::min(workers, static_cast<unsigned>(jobs.size())), progress,
                                                control.cancel, error);
    if (!staged) return undo();
    if (cancelled(control.cancel)) {
        error = kCancelled;
        return undo();
    }
    {
        // Everything staged reaches the disk before it is renamed into use.
        std::error_code ec;
        if (!flush_tree(path_utf8(p.staging), ec)) {
            fail_with(error, "Datei lässt sich nicht schreiben: ", p.staging, ec);
            return undo();
        }
    }

    // Swap. Until the staging folder is renamed, everything can be undone.
    const bool had_config = exists_followed(p.config);
    const bool had_replacements = exists_followed(p.replacements);
    std::error_code ec;
    if (had_config && !rename_entry(p.config, p.old_config, ec)) {
        fail_with(error, "config.yaml lässt sich nicht ersetzen: ", p.config, ec);
        return undo();
    }
    if (had_replacements && !rename_entry(p.replacements, p.old_replacements, ec)) {
        fail_with(error, "Altes Paket lässt sich nicht ersetzen: ", p.replacements, ec);
        return undo();
    }
    if (!rename_entry(p.staging, p.replacements, ec)) {
        fail_with(error, "Paket lässt sich nicht übernehmen: ", p.replacements, ec);
        return undo();
    }

    if (image_count) *image_count = images;
    return finish_import(p, game_dir, error);
}

bool remove_impl(const std::string& game_dir, const std::string& serial, const TextureProgress& progress,
                 std::string& error) {
    const PackPaths p = pack_dir(game_dir, serial);
    if (!settle(p, game_dir, progress, error)) return false;
    const bool has_replacements = present(p.replacements);
    const bool has_config = present(p.config);
    if (!has_replacements && !has_config) return update_state(game_dir, false, error);
    // Something else than a file under the configuration's name is not the pack's.
    if (has_config && !is_file(p.config))
        return fail_with(error, "Paket lässt sich nicht löschen: ", p.config, not_a_regular_file_error());
    if (!working_names_free(p, error) || !write_journal(p.removal_journal, "Entfernen", error)) return false;

    // Out of the game's sight first, then the state file: a removal that is
    // cut off after these two steps is one already (the next settling deletes
    // the rest). Until the state file is written it can still be undone.
    std::error_code ec;
    std::string undo_error;
    const auto undo = [&] {
        std::error_code ignored;
        if (present(p.removing_replacements)) rename_entry(p.removing_replacements, p.replacements, ignored);
        if (present(p.removing_config)) rename_entry(p.removing_config, p.config, ignored);
        if (!present(p.removing_replacements) && !present(p.removing_config))
            drop_journal(p.removal_journal, undo_error);
        return false;
    };
    if (has_replacements && !rename_entry(p.replacements, p.removing_replacements, ec)) {
        fail_with(error, "Paket lässt sich nicht löschen: ", p.replacements, ec);
        return undo();
    }
    if (has_config && !rename_entry(p.config, p.removing_config, ec)) {
        fail_with(error, "Paket lässt sich nicht löschen: ", p.config, ec);
        return undo();
    }
    if (!update_state(game_dir, false, error)) return undo();

    // Deleting is all that is left; what cannot be deleted now stays under
    // its removal name, with the journal, for the next settling (the failure
    // is logged on the way).
    delete_removed(p, progress, undo_error);
    return true;
}

bool present_impl(const std::string& game_dir, const std::string& serial) {
    const PackPaths p = pack_dir(game_dir, serial);
    std::vector<std::string> names;
    std::vector<std::pair<fs::path, std::string>> folders{{p.replacements, "replacements/"}};
    std::vector<FolderEntry> listed;
    while (!folders.empty()) {
        auto [dir, rel] = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        list_folder(path_utf8(dir), listed, ec);  // a missing or failing folder: what was found
        for (const FolderEntry& e : listed) {
            const fs::path path = dir / fs_path(e.name);
            std::error_code type_ec;
            if (e.type == FolderEntry::Type::Folder) folders.emplace_back(path, rel + e.name + "/");
            else if (e.type == FolderEntry::Type::File || fs::is_regular_file(fs::status(path, type_ec)))
                names.push_back(rel + e.name);
        }
    }
    if (names.empty()) return false;
    std::vector<PackCopy> plan;
    std::string error;
    return texture_pack_plan(names, plan, error);
}

}  // namespace

bool texture_pack_import(const std::string& source, const std::string& game_dir, const std::string& serial,
                         const TextureProgress& progress, std::string& error, std::uint64_t* image_count,
                         const TextureImportControl& control) {
    try {
        return import_impl(source, game_dir, serial, progress, error, image_count, control);
    } catch (const std::exception& e) {
        error = std::string("Ungültiger Dateiname im Paket (") + e.what() + ").";
        try {
            const PackPaths p = pack_dir(game_dir, serial);
            std::string ignored;
            if (present(p.import_journal) && present(p.staging)) undo_import(p, ignored);
        } catch (const std::exception&) {
        }
        return false;
    }
}

bool texture_pack_remove(const std::string& game_dir, const std::string& serial, std::string& error,
                         const TextureProgress& progress) {
    try {
        return remove_impl(game_dir, serial, progress, error);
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

bool texture_pack_unsettled(const std::string& game_dir, const std::string& serial) {
    try {
        const PackPaths p = pack_dir(game_dir, serial);
        return present(p.import_journal) || present(p.removal_journal);
    } catch (const std::exception&) {
        return false;
    }
}

bool texture_pack_recover(const std::string& game_dir, const std::string& serial, const TextureProgress& progress,
                          std::string* error) {
    std::string text;
    try {
        if (settle(pack_dir(game_dir, serial), game_dir, progress, text)) return true;
    } catch (const std::exception& e) {
        text = e.what();
    }
    SDL_Log("kvr-collection: Texturpaket in %s nicht aufgeräumt: %s", game_dir.c_str(), text.c_str());
    if (error) *error = text;
    return false;
}

std::string hd_textures_bundled_version(const std::string& game_dir) {
    try {
        const fs::path d = fs_path(game_dir) / fs_path(layout::kBundledHdTextures);
        std::vector<std::string> found;
        std::vector<FolderEntry> listed;
        std::error_code ec;
        list_folder(path_utf8(d), listed, ec);  // stops at the first error, which is not reported
        for (const FolderEntry& e : listed)
            if (e.type == FolderEntry::Type::Folder) found.push_back(e.name);
        return found.size() == 1 ? found.front() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kvr
