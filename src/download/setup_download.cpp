/*
 * Fetches a file from a web or file address into place, installs a Python archive that way, and
 * runs such a job on a worker thread. download_file picks http_download or copy_file_url by
 * scheme, and both write through a PartFile that has to be committed. fetch_python_from adds the
 * installation and clears its download folder. BackgroundFetch wraps a job: start launches it, the
 * progress callback carries counts out and the cancel request in, and poll has to return true
 * before the results are final and another start takes effect.
 */
#include "download/setup_download.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "collection/project_layout.h"
#include "download/setup_python.h"
#include "platform/file_replace.h"
#include "platform/http.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferSize = 65536;

// The staging file of one transfer: dest + ".part", renamed over dest by
// commit() and deleted by the destructor otherwise. A ".part" left by an
// earlier run is truncated, never continued.
struct PartFile {
    fs::path path;
    fs::path part_path;
    std::ofstream out;
    bool committed = false;

    // path must be declared before part_path, because members are initialised in declaration order
    // and part_path starts as a copy of path. The constructor reports nothing; callers have to
    // test out.good().
    explicit PartFile(const std::string& dest) : path(fs_path(dest)), part_path(path) {
        part_path += ".part";
        std::error_code ec;
        if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);  // a failure shows at the open
        out.open(part_path, std::ios::binary | std::ios::trunc);
    }

    ~PartFile() {
        if (committed) return;
        if (out.is_open()) out.close();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove(part_path, ec);
    }

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // One rename replaces the destination, so a refused rename leaves the
    // older file in place instead of having deleted it beforehand; the data
    // is on the disk before the rename (replace_file flushes it).
    bool commit(std::string& error) {
        // Closing writes out what the stream still buffers, so a full disk may show up only here;
        // the state is tested after it for that reason.
        out.close();
        if (out.fail() || out.bad()) {
            error = "Schreiben fehlgeschlagen: " + path_utf8(part_path);
            return false;
        }
        std::string text;
        if (!replace_file(path_utf8(part_path), path_utf8(path), text)) {
            error = "Umbenennen fehlgeschlagen: " + text;
            return false;
        }
        committed = true;
        return true;
    }
};

std::string with_number(const char* text, std::uint32_t number) {
    return std::string(text) + " (Fehler " + std::to_string(number) + ")";
}

bool http_download(const std::string& url, const std::string& dest, const DownloadProgress& progress,
                   std::string& error) {
    std::optional<PartFile> part;  // created once the response is known to be good
    std::string reason;            // why a handler stopped the transfer
    std::uint64_t total = 0;
    std::uint64_t received = 0;

    HttpHandlers handlers;
    handlers.on_response = [&](const HttpResponse& response) {
        // A 404 or similar ends the transfer before the PartFile exists, so neither a folder nor a
        // .part is created and an older destination stays.
        if (response.status != 200) {
            reason = "Download fehlgeschlagen (HTTP " + std::to_string(response.status) + ")";
            return false;
        }
        // 0 means the length is unknown; progress receives it in that form and the completeness
        // test at the end is skipped.
        total = response.has_length ? response.content_length : 0;
        part.emplace(dest);
        if (!part->out.good()) {
            reason = "Datei lässt sich nicht anlegen: " + dest;
            return false;
        }
        return true;
    };
    handlers.on_body = [&](const char* data, std::size_t size) {
        part->out.write(data, static_cast<std::streamsize>(size));
        if (!part->out) {
            reason = "Schreiben fehlgeschlagen: " + dest;
            return false;
        }
        received += size;
        if (progress && !progress(received, total)) {
            reason = "abgebrochen";
            return false;
        }
        return true;
    };

    // A cancel must not wait for the next piece: a stalled server may send
    // none for a long time. The progress callback is therefore also asked
    // while nothing arrives, with the counts unchanged.
    handlers.keep_going = [&] {
        if (!progress || progress(received, total)) return true;
        reason = "abgebrochen";
        return false;
    };

    const HttpResult result = http_get(url, handlers);
    switch (result.step) {
        case HttpStep::Done:
            // With a stated length of 1000 and 600 bytes received the commit is skipped, and the
            // PartFile deletes its .part on return.
            if (total == 0 || received == total) return part->commit(error);
            error = "Download unvollständig";
            return false;
        case HttpStep::Url: error = "Ungültige Adresse: " + url; return false;
        case HttpStep::Session: error = with_number("Keine Internetverbindung möglich", result.error_code); return false;
        case HttpStep::Connect: error = with_number("Verbindung fehlgeschlagen", result.error_code); return false;
        case HttpStep::Request: error = with_number("Anfrage fehlgeschlagen", result.error_code); return false;
        case HttpStep::Send: error = with_number("Download fehlgeschlagen", result.error_code); return false;
        case HttpStep::Read: error = with_number("Download abgebrochen", result.error_code); return false;
        case HttpStep::Stopped: error = reason; return false;
    }
    error = "Download fehlgeschlagen";
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" + two hex digits becomes that byte; any other "%" stays, "+" too.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]);
            const int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. The decoded byte is not scanned again, so
                // "%2541" becomes "%41" and not "A".
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool copy_file_url(const std::string& url, const std::string& dest, const DownloadProgress& progress,
                   std::string& error) {
    std::string source = percent_decode(std::string_view(url).substr(7));
    if (source.size() > 2 && source[0] == '/' && source[2] == ':') source.erase(0, 1);  // "/C:/..."

    // Never waits on the open: a FIFO given as the source would otherwise
    // hold the download worker until someone writes to it.
    InputFile in;
    std::error_code ec;
    if (!in.open(source, ec)) {
        error = "Datei nicht gefunden: " + source;
        return false;
    }
    const std::uint64_t size = in.size();

    // Created after the source is open, so a missing source leaves no folder or .part behind.
    PartFile part(dest);
    if (!part.out.good()) {
        error = "Datei lässt sich nicht anlegen: " + dest;
        return false;
    }
    std::vector<char> buffer(kBufferSize);
    std::uint64_t copied = 0;
    for (;;) {
        const std::int64_t n = in.read(buffer.data(), buffer.size(), ec);
        if (n < 0) {
            error = "Lesen fehlgeschlagen: " + source;
            return false;
        }
        if (n == 0) break;
        part.out.write(buffer.data(), static_cast<std::streamsize>(n));
        if (!part.out) {
            error = "Schreiben fehlgeschlagen: " + dest;
            return false;
        }
        copied += static_cast<std::uint64_t>(n);
        if (progress && !progress(copied, size)) {
            error = "abgebrochen";
            return false;
        }
    }
    return part.commit(error);
}

// Takes the part behind the last slash: "a/b.zip" gives "b.zip", "a/" gives the fallback name, and
// text without a slash comes back whole.
std::string archive_name(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos) return url;
    std::string name = url.substr(slash + 1);
    return name.empty() ? std::string(kPythonFallbackArchive) : name;
}

}  // namespace

bool download_file(const std::string& url, const std::string& dest, const DownloadProgress& progress,
                   std::string& error) {
    if (url.starts_with("file://")) return copy_file_url(url, dest, progress, error);
    if (url.starts_with("https://") || url.starts_with("http://")) return http_download(url, dest, progress, error);
    error = "Download nur unter Windows: " + url;
    return false;
}

bool fetch_python_from(const std::string& root, const std::string& url, const std::string& expected_sha256,
                       const DownloadProgress& progress, std::string& error) {
    const std::string folder = root + "/" + layout::kToolsDownload;
    const std::string archive = folder + "/" + archive_name(url);
    // The && keeps the installer from running on a failed download, and error then holds the
    // download's message. The installer gets no progress callback, so a cancel is not noticed
    // through it during that step.
    bool ok = download_file(url, archive, progress, error) &&
              install_python_zip(archive, expected_sha256, root + "/" + layout::kToolsPython, error);
    std::error_code ec;
    // Runs after success and failure alike and removes the whole folder, so nothing else may be
    // kept there; a failed removal does not alter the result.
    fs::remove_all(fs_path(folder), ec);
    return ok;
}

bool fetch_python(const std::string& root, const DownloadProgress& progress, std::string& error) {
    return fetch_python_from(root, python_download_url(), kPythonSha256, progress, error);
}

BackgroundFetch::BackgroundFetch(Job j) : job(std::move(j)) {}

BackgroundFetch::~BackgroundFetch() {
    // Destroying a joinable std::thread ends the program, so the worker is told to stop and waited
    // for. The wait lasts until the job reacts to a progress call or finishes.
    if (worker.joinable()) {
        cancel_requested = true;
        worker.join();
    }
}

void BackgroundFetch::start(const std::string& argument) {
    // A finished worker stays joinable until poll joins it, so a start before that is ignored.
    if (worker.joinable()) return;
    ok = false;
    cancelled = false;
    error.clear();
    total = 0;
    received = 0;
    done = false;
    cancel_requested = false;
    // argument is captured by value because the caller's string may be gone while the job runs;
    // the object itself must stay at its address until the join.
    worker = std::thread([this, argument] {
        const DownloadProgress report = [this](std::uint64_t d, std::uint64_t t) {
            received = d;
            total = t;
            return !cancel_requested.load();
        };
        std::string e;
        bool result = false;
        try {
            result = job(argument, report, e);
        } catch (const std::exception& ex) {
            // Jobs report by return value; this only keeps a stray exception
            // (e.g. out of memory) from ending the whole program.
            result = false;
            if (e.empty()) e = ex.what();
        }
        ok = result;
        // A job that succeeds despite a late cancel counts as ok, not as cancelled.
        cancelled = !result && cancel_requested.load();
        error = e;
        // Set last: poll takes it as the sign that ok, cancelled and error are final.
        done = true;
    });
}

void BackgroundFetch::cancel() { cancel_requested = true; }

bool BackgroundFetch::poll() {
    if (!worker.joinable() || !done.load()) return false;
    // After the join the worker is no longer joinable, so poll returns true once per run and start
    // is possible again. The wait is short, as done is the worker's last assignment.
    worker.join();
    return true;
}

}  // namespace kvr
