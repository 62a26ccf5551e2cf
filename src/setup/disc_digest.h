#pragma once
// Size and SHA-1 of a disc image, hashed the way the project's verifier
// hashes it (the track files of a cue sheet one after another, else the one
// file), on a worker thread with progress; and the known dumps a game's
// game.toml lists, to show beside it. After an "unknown image" verdict a
// user can compare both with a dump database.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvr {

/// One [[known_dump]] table of a game.toml.
struct KnownDump {
    std::string name;        ///< e.g. "Kalvaro (Europe) [demo, iso]"
    std::string format;      ///< "cue", "iso", ...
    std::uint64_t size = 0;  ///< bytes of the image data
    std::string sha1;        ///< 40 hex digits, as written
};

/// The known dumps of root/games/<game_id>/game.toml, in file order; empty
/// when the file is missing or lists none. Reads only the [[known_dump]]
/// tables (string and integer values); anything else in the file is skipped.
std::vector<KnownDump> read_known_dumps(const std::string& root, const std::string& game_id);

/// The files whose bytes make up the image at `path`, in order. False with
/// a German message when a cue sheet cannot be read or names no file.
bool image_data_files(const std::string& path, std::vector<std::string>& files, std::string& error);

struct DigestResult {
    std::string path;        ///< the image
    bool ok = false;
    std::uint64_t size = 0;  ///< bytes hashed
    std::string sha1;        ///< lower-case hex
    std::string error;       ///< German, when not ok
};

/// "2.587.200 Bytes"
std::string digest_size_text(std::uint64_t bytes);

/// The lines the disc box shows: the image's size and SHA-1, then each known
/// dump of the image's format ("cue" for a cue sheet, "iso", ...; all of them
/// when none has that format) as "Erwartet (name): size · SHA-1 digest".
std::vector<std::string> digest_lines(const DigestResult& r, const std::vector<KnownDump>& dumps);

/// Hashes one image at a time on its own thread. Results are kept per image
/// (path, size and modification time), so the same image is hashed once per
/// run however often it is chosen. Every member is called from the owner's
/// thread.
class DiscDigest {
public:
    DiscDigest() = default;
    ~DiscDigest();  ///< cancels a running hash and joins the worker
    DiscDigest(const DiscDigest&) = delete;
    DiscDigest& operator=(const DiscDigest&) = delete;

    /// Starts hashing `path`, cancelling a hash of another image. An image
    /// hashed before (unchanged since) is ready at once without a worker.
    void start(const std::string& path);
    /// Stops a running hash; its image has no result then (unless it had just finished).
    void cancel();
    /// The worker runs.
    bool running() const { return worker_.joinable() && !finished_.load(); }
    /// The result for `path` once it is known (joins a finished worker); false while it is not.
    bool result(const std::string& path, DigestResult& out);
    /// Bytes hashed and bytes in all of the running hash (total 0 = not known yet).
    std::uint64_t done() const { return done_.load(); }
    std::uint64_t total() const { return total_.load(); }
    /// The path being hashed, "" when none.
    const std::string& current() const { return current_; }

private:
    void collect();       // joins a finished worker and keeps its result
    void keep_pending();  // after a join: files the worker's result
    void run(std::string path);

    std::thread worker_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::string current_;
    std::mutex mutex_;             // guards pending_
    DigestResult pending_;         // the worker's result, taken by collect()
    struct Known {
        DigestResult result;
        std::uint64_t file_size = 0;
        std::int64_t mtime = 0;
    };
    std::vector<Known> known_;     // owner thread
};

}  // namespace kvr
