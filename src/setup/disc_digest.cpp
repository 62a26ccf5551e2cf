/*
 * Computes the size and SHA-1 of a disc image in the background and words them for comparison with
 * the dumps listed in a game.toml. DiscDigest::start launches a worker that hashes the image's
 * files as one stream, stores the outcome in pending_ under the mutex and then raises finished_.
 * The owner's thread picks it up by polling result, or through cancel; both join the worker before
 * the outcome moves to known_. Entries there are matched by path, size and modification time, so
 * known_ and current_ need no lock.
 */
#include "setup/disc_digest.h"

#include <filesystem>
#include <fstream>

#include "collection/project_layout.h"
#include "download/sha1.h"
#include "platform/paths.h"
#include "setup/cue_sheet.h"

namespace fs = std::filesystem;

namespace kvr {
namespace {

// The worker looks at cancel_ and updates its progress once per piece, so this size bounds how
// long cancel waits while hashing.
constexpr std::size_t kPiece = 1u << 20;

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// A TOML basic string starting at s[0] == '"'; false when it does not end on the line.
bool toml_string(const std::string& s, std::string& out) {
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        // Whatever follows the closing quote, such as a trailing comment, is ignored.
        if (c == '"') return true;
        if (c == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n);
        } else {
            out.push_back(c);
        }
    }
    return false;
}

// Both outputs are written only when both queries succeed. The time is a raw tick count of the
// file clock, fit for comparing with another stamp but not for display.
bool stamp_of(const std::string& path, std::uint64_t& size, std::int64_t& mtime) {
    std::error_code ec;
    const fs::path p = fs_path(path);
    const auto s = fs::file_size(p, ec);
    if (ec) return false;
    const auto t = fs::last_write_time(p, ec);
    if (ec) return false;
    size = static_cast<std::uint64_t>(s);
    mtime = static_cast<std::int64_t>(t.time_since_epoch().count());
    return true;
}

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the digits left are a multiple of three: for 2587200 that is
        // before index 1 (six left) and index 4 (three left), giving 2.587.200.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

std::vector<KnownDump> read_known_dumps(const std::string& root, const std::string& game_id) {
    std::vector<KnownDump> dumps;
    std::ifstream in(fs_path(root + "/" + layout::kGamesFolder + "/" + game_id + "/" + layout::kGameToml),
                     std::ios::binary);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // Any other table header ends the current dump, so its keys cannot overwrite the
            // dump's fields.
            inside = t == "[[known_dump]]";
            if (inside) dumps.emplace_back();
            continue;
        }
        if (!inside) continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(t.substr(0, eq));
        const std::string value = trim(t.substr(eq + 1));
        // There is an entry here, because inside becomes true only together with the emplace_back
        // above.
        KnownDump& d = dumps.back();
        std::string text;
        if (!value.empty() && value[0] == '"') {
            if (!toml_string(value, text)) continue;
            if (key == "name") d.name = text;
            if (key == "format") d.format = text;
            if (key == "sha1") d.sha1 = text;
        } else if (key == "size") {
            std::uint64_t n = 0;
            bool digits = false;
            for (char c : value) {
                // Underscores between digits are skipped and any other character ends the number:
                // "2_352 # x" gives 2352. Without a digit the size stays 0.
                if (c == '_') continue;
                if (c < '0' || c > '9') break;
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
                digits = true;
            }
            if (digits) d.size = n;
        }
    }
    return dumps;
}

bool image_data_files(const std::string& path, std::vector<std::string>& files, std::string& error) {
    files.clear();
    if (extension_of(path) != ".cue") {
        // The path is handed on without a look at the disk; a file that does not exist shows up in
        // run, when its size is asked for.
        files.push_back(path);
        return true;
    }
    std::vector<CueFile> tracks;
    if (!cue_read(path, tracks, error)) return false;
    if (tracks.empty()) {
        error = "Die .cue-Datei " + file_name_of(path) + " nennt keine Spurdatei (keine FILE-Zeile).";
        return false;
    }
    for (const CueFile& t : tracks) files.push_back(t.path);
    return true;
}

std::string digest_size_text(std::uint64_t bytes) { return grouped(bytes) + " Bytes"; }

std::vector<std::string> digest_lines(const DigestResult& r, const std::vector<KnownDump>& dumps) {
    std::vector<std::string> lines;
    if (!r.ok) {
        // A result with neither success nor an error text gives no lines.
        if (!r.error.empty()) lines.push_back(r.error);
        return lines;
    }
    lines.push_back("Dieses Abbild: " + digest_size_text(r.size) + " · SHA-1 " + r.sha1);
    const std::string ext = extension_of(r.path);
    const std::string format = ext.empty() ? std::string() : ext.substr(1);
    bool any_of_format = false;
    // This needs its own pass, since whether the first dump may be left out depends on the formats
    // of the later ones.
    for (const KnownDump& d : dumps) any_of_format = any_of_format || d.format == format;
    for (const KnownDump& d : dumps) {
        if (any_of_format && d.format != format) continue;
        lines.push_back("Erwartet (" + d.name + "): " + digest_size_text(d.size) + " · SHA-1 " + d.sha1);
    }
    return lines;
}

// Destroying a std::thread that is still joinable ends the program, so the worker has to be joined
// here.
DiscDigest::~DiscDigest() { cancel(); }

void DiscDigest::cancel() {
    if (!worker_.joinable()) return;
    cancel_ = true;
    worker_.join();
    // The flag is lowered only after the join: earlier, the worker could miss it and hash on to
    // the end; left raised, it would stop the next worker at once.
    cancel_ = false;
    keep_pending();  // a hash that finished before the cancel still counts
}

void DiscDigest::start(const std::string& path) {
    // This also holds for a worker that has finished but is not joined yet; its result waits for
    // the next call of result.
    if (current_ == path && worker_.joinable()) return;
    cancel();
    DigestResult known;
    if (result(path, known)) return;
    // No worker exists at this point, so the progress can be reset without a race. finished_ must
    // be false before the thread starts, or collect would take the new worker for a finished one
    // and block in join.
    current_ = path;
    done_ = 0;
    total_ = 0;
    finished_ = false;
    worker_ = std::thread(&DiscDigest::run, this, path);
}

void DiscDigest::collect() {
    // With finished_ set the worker has nothing left but to return, so the join does not hold up
    // the owner's thread.
    if (!worker_.joinable() || !finished_.load()) return;
    worker_.join();
    keep_pending();
}

void DiscDigest::keep_pending() {
    DigestResult r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r = std::move(pending_);
        // A moved-from string has no specified content, and an empty path is the sign for a
        // cancelled hash, so the record is reset explicitly.
        pending_ = DigestResult{};
    }
    current_.clear();
    if (r.path.empty()) return;  // cancelled
    Known k;
    k.result = r;
    if (r.ok && stamp_of(r.path, k.file_size, k.mtime)) {
        // The older entry goes first, which keeps at most one per path; result stops at the first
        // match.
        std::erase_if(known_, [&](const Known& o) { return o.result.path == r.path; });
        known_.push_back(k);
    } else if (!r.ok) {
        // A failed hash is shown, not remembered: the file may appear later.
        std::erase_if(known_, [&](const Known& o) { return o.result.path == r.path; });
        k.file_size = 0;
        // The value -1 marks the entry as a failure, which result tests before it compares any
        // stamp.
        k.mtime = -1;
        known_.push_back(k);
    }
}

bool DiscDigest::result(const std::string& path, DigestResult& out) {
    // Joining here means that a caller who only polls result still gets the finished worker's
    // outcome.
    collect();
    for (auto it = known_.begin(); it != known_.end(); ++it) {
        if (it->result.path != path) continue;
        std::uint64_t size = 0;
        std::int64_t mtime = 0;
        if (it->mtime == -1) {  // a failure: reported once, then hashed again on the next start
            // The copy comes before the erase, which destroys the entry; returning right after
            // keeps the loop off the invalid iterator.
            out = it->result;
            known_.erase(it);
            return true;
        }
        if (stamp_of(path, size, mtime) && size == it->file_size && mtime == it->mtime) {
            out = it->result;
            return true;
        }
        // The file has changed or can no longer be examined, so the old digest is dropped and
        // start will hash again.
        known_.erase(it);
        return false;
    }
    return false;
}

void DiscDigest::run(std::string path) {
    DigestResult r;
    r.path = path;
    std::vector<std::string> files;
    if (image_data_files(path, files, r.error)) {
        // Adding up the sizes first gives the progress its total and reports a missing track file
        // before anything is hashed.
        std::uint64_t total = 0;
        bool sizes = true;
        for (const auto& f : files) {
            std::error_code ec;
            const auto s = fs::file_size(fs_path(f), ec);
            if (ec) {
                r.error = "Datei lässt sich nicht lesen: " + f;
                sizes = false;
                break;
            }
            total += static_cast<std::uint64_t>(s);
        }
        if (sizes) {
            total_ = total;
            // One hash state runs through all the files, so the digest is that of their bytes
            // joined in order, not one per file.
            Sha1 h;
            std::vector<char> piece(kPiece);
            std::uint64_t done = 0;
            bool ok = true;
            for (const auto& f : files) {
                std::ifstream in(fs_path(f), std::ios::binary);
                if (!in) {
                    r.error = "Datei lässt sich nicht lesen: " + f;
                    ok = false;
                    break;
                }
                while (in && !cancel_.load()) {
                    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                    const auto got = static_cast<std::size_t>(in.gcount());
                    // The last read of a file comes up short and sets the fail bit, but its bytes
                    // still count: 2.5 pieces take three reads, the third half full.
                    sha1_update(h, piece.data(), got);
                    done += got;
                    done_ = done;
                }
                if (cancel_.load()) {
                    r.path.clear();  // no result at all
                    ok = false;
                    break;
                }
                if (in.bad()) {
                    r.error = "Datei lässt sich nicht lesen: " + f;
                    ok = false;
                    break;
                }
            }
            if (ok) {
                r.ok = true;
                r.size = done;
                r.sha1 = sha1_finish(h);
            }
        }
    }
    {
        // The result must be in place before finished_ is raised, because collect joins and takes
        // it as soon as it sees the flag. A cancelled run passes through here too, with an empty
        // path.
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = r;
    }
    finished_ = true;
}

}  // namespace kvr
