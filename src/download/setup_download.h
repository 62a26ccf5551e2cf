#pragma once
// Downloads into part files, the background worker that runs a long
// download-and-install job while the window keeps drawing, and the Python
// fetch that ties both to the installation in download/setup_python.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kvr {

/// Progress of a transfer: (bytes done, bytes total; 0 = unknown). Returns
/// true to go on, false to cancel. May be empty (no progress, no cancel).
/// Called once per piece, and over HTTP also every few tens of milliseconds
/// while no piece arrives (same counts), so that a cancel takes effect at
/// once even when the server stalls.
using DownloadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

/// Fetches `url` ("https://", "http://" or "file://", case-sensitive) to the
/// UTF-8 path `dest` through dest + ".part", which is renamed over `dest`
/// only when complete. Missing folders of `dest` are created. On failure
/// returns false with a German text in `error`; an older file at `dest` is
/// then untouched and no ".part" file is left.
bool download_file(const std::string& url, const std::string& dest,
                   const DownloadProgress& progress, std::string& error);

/// Downloads python_download_url() to root/.tools/download, installs it into
/// root/.tools/python with install_python_zip and kPythonSha256, and removes
/// root/.tools/download whatever the outcome. `progress` covers the download
/// only. Fits BackgroundFetch's job, with the root as its argument.
bool fetch_python(const std::string& root, const DownloadProgress& progress, std::string& error);

/// fetch_python with the URL and expected digest given, for installing a
/// mirrored or locally built archive.
bool fetch_python_from(const std::string& root, const std::string& url, const std::string& expected_sha256,
                       const DownloadProgress& progress, std::string& error);

/// Runs one job at a time on a worker thread. The owner polls once per frame:
/// while a worker exists it reads only `received`, `total` and running();
/// `ok`, `cancelled` and `error` only after poll() returned true or while no
/// worker exists. Neither copied nor moved; the destructor cancels a running
/// job and waits for it.
class BackgroundFetch {
public:
    using Job = std::function<bool(const std::string& argument, const DownloadProgress& progress,
                                   std::string& error)>;

    explicit BackgroundFetch(Job job);
    ~BackgroundFetch();
    BackgroundFetch(const BackgroundFetch&) = delete;
    BackgroundFetch& operator=(const BackgroundFetch&) = delete;

    /// Starts the job with a copy of `argument`, unless a worker exists
    /// (running, or finished and not yet collected by poll): then does nothing.
    void start(const std::string& argument);
    /// Asks the job to stop at its next progress report; returns at once.
    void cancel();
    /// True exactly once per run: when the job has finished; joins the worker.
    /// Otherwise false, without blocking.
    bool poll();
    /// A worker exists (running, or finished and not yet polled).
    bool running() const { return worker.joinable(); }

    Job job;
    std::thread worker;
    std::atomic<bool> done{false};              ///< set by the worker as its last action
    std::atomic<bool> cancel_requested{false};  ///< set by cancel(), read by the progress callback
    std::atomic<std::uint64_t> received{0};     ///< bytes done, as last reported
    std::atomic<std::uint64_t> total{0};        ///< bytes total, as last reported (0 = unknown)
    bool ok = false;         ///< result of the job
    bool cancelled = false;  ///< the job failed while a cancel was requested
    std::string error;       ///< the job's German error text; empty on success
};

}  // namespace kvr
