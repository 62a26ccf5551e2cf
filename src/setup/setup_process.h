#pragma once
// One run of a setup script as a child process: its merged standard output
// and standard error are read on a thread of its own, every line becomes a
// SetupEvent, and the owner polls them from its loop.
#include <SDL3/SDL_stdinc.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <iosfwd>
#include <string>
#include <thread>
#include <vector>

#include "setup/setup_events.h"

struct SDL_Process;
struct SDL_IOStream;

namespace kvr {

/// Runs at most one child in its lifetime; owners make a new object per step.
/// Every member function is called from the owner's thread.
class SetupProcess {
public:
    SetupProcess() = default;
    /// Ends a running child at once (input closed or polite request, then a
    /// forced kill), joins the reader and destroys the process.
    ~SetupProcess();
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;

    /// Starts args[0] with `args` in `working_dir` (empty: the current one),
    /// PYTHONUNBUFFERED=1 and PYTHONUTF8=1 added to the environment, standard
    /// error merged into standard output. `log_path` (empty: none) is emptied
    /// and receives every line. With `stdin_pipe` the child's standard input
    /// stays open until stop(). False when a child was started before, `args`
    /// is empty, or the process cannot be created (then `error` says why).
    bool start(const std::vector<std::string>& args, const std::string& working_dir, const std::string& log_path,
               bool stdin_pipe);

    /// True while the child runs or read events still wait for poll().
    bool running() const;
    /// All waiting events, oldest first; the queue is left empty.
    std::vector<SetupEvent> poll();
    /// Snapshot of the run summary.
    RunSummary summary() const;
    /// summary_exit of the summary and the child's exit code (-1 while unknown).
    int exit_code() const;

    /// Asks the child to end: closes its input (10 s grace) when it has one,
    /// else a polite termination request (3 s grace).
    void stop();
    /// Kills the child by force once a stop's grace time has passed.
    void tick();
    /// Blocks until the reader has finished (applying tick), then joins it.
    /// Events read stay queued for a last poll().
    void wait();

    /// Why start() failed; German, for the user.
    std::string error;

private:
    void read_output(SDL_IOStream* out);
    void handle_line(const std::string& line, std::ostream* log);
    void kill_child(bool force);

    SDL_Process* process_ = nullptr;  // owner thread
    SDL_IOStream* input_ = nullptr;   // owner thread; write end of the child's input
    std::thread reader_;
    std::atomic<bool> busy_{false};   // start .. exit code stored

    mutable std::mutex mutex_;        // guards events_, summary_, exit_
    std::vector<SetupEvent> events_;
    RunSummary summary_;
    int exit_ = -1;

    // SDL's wait and kill on one process are not thread-safe; the reader
    // waits and the owner kills, both under this lock. Once the child is
    // reaped it is never signalled again (its id may be reused).
    std::mutex process_mutex_;
    bool reaped_ = false;             // process_mutex_

    std::string log_path_;
    Uint64 deadline_ = 0;             // owner thread; 0 = no stop requested
    void* handle_ = nullptr;          // reader after start; exit-code handle of the platform
};

}  // namespace kvr
