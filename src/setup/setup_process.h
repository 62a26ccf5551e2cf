#pragma once
// One run of a setup script as a child process: its merged standard output
// and standard error are read on a thread of its own, every line becomes a
// SetupEvent, and the owner polls them from its loop.
#include <SDL3/SDL_stdinc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "setup/setup_events.h"

namespace kvr {

struct ProcessGroup;

/// Longest line handed on whole; a longer one is cut to this many bytes and
/// kMarkCut is appended (the rest up to its line end is dropped), so that
/// output without line ends never piles up in memory.
inline constexpr std::size_t kMaxLineBytes = 1u << 20;
inline constexpr const char* kMarkCut = " … (Zeile gekürzt, länger als 1 MiB)";
/// How long the output pipe is still read after the script itself ended and
/// its own output was read: helpers it left behind may hold the pipe open,
/// and they are not waited for.
inline constexpr int kOutputGraceMs = 500;

/// Runs at most one child in its lifetime; owners make a new object per step.
/// Every member function is called from the owner's thread.
class SetupProcess {
public:
    SetupProcess() = default;
    /// Ends a running child and its whole group at once (input closed or
    /// polite request, then a forced kill), joins the reader and releases the
    /// process.
    ~SetupProcess();
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;

    /// Starts args[0] with `args` in `working_dir` (empty: the current one),
    /// PYTHONUNBUFFERED=1 and PYTHONUTF8=1 added to the environment, standard
    /// error merged into standard output, in a process group (Windows: job)
    /// of its own that ends with the run. `log_path` (empty: none) is emptied
    /// and receives every line. With `stdin_pipe` the child's standard input
    /// stays open until stop(). False when a child was started before, `args`
    /// is empty, or the process cannot be created (then `error` says why).
    bool start(const std::vector<std::string>& args, const std::string& working_dir, const std::string& log_path,
               bool stdin_pipe);

    /// True while the child runs or read events still wait for poll(). Once
    /// the child itself has ended, what it wrote is read to the end and the
    /// pipe for at most kOutputGraceMs more (after a stop not at all); then
    /// the rest of its group is killed.
    bool running() const;
    /// All waiting events, oldest first; the queue is left empty.
    std::vector<SetupEvent> poll();
    /// Snapshot of the run summary.
    RunSummary summary() const;
    /// summary_exit of the summary and the child's exit code (-1 while unknown).
    int exit_code() const;

    /// Asks the child to end: closes its input (10 s grace) when it has one,
    /// else a polite termination request to its whole group (3 s grace).
    void stop();
    /// Kills the child's group by force once a stop's grace time has passed.
    void tick();
    /// Blocks until the reader has finished (applying tick), then joins it.
    /// Events read stay queued for a last poll().
    void wait();

    /// Why start() failed; German, for the user.
    std::string error;

private:
    struct Lines;
    void read_output();
    bool read_lines(Lines& lines, std::ostream* log);
    void take(Lines& lines, const char* data, std::size_t size, std::ostream* log);
    void handle_line(Lines& lines, const std::string& line, std::ostream* log);
    void queue(Lines& lines, std::ostream* log);
    void report_failure(const char* what, std::ostream* log) noexcept;

    ProcessGroup* child_ = nullptr;  // owner thread; the reader reads it after start
    bool input_open_ = false;        // owner thread; the child's input pipe is still open
    std::thread reader_;
    std::atomic<bool> busy_{false};  // start .. exit code stored
    std::atomic<bool> stopping_{false};  // stop() was called: no grace for helpers' output

    mutable std::mutex mutex_;       // guards events_, summary_, exit_
    std::vector<SetupEvent> events_;
    RunSummary summary_;
    int exit_ = -1;

    std::string log_path_;
    Uint64 deadline_ = 0;            // owner thread; 0 = no stop requested
};

}  // namespace kvr
