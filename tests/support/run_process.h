#pragma once
// Runs a real program to its end and captures what it printed.
#include <string>
#include <utility>
#include <vector>

struct SDL_Process;

namespace kvr::test {

struct ProcessResult {
    int exit_code = -1;       // -1 when the program could not be started
    std::string out;          // standard output
    std::string err;          // standard error
};

/// Starts args[0] with args, the current environment plus `env` (name, value),
/// in folder `cwd` (empty: the current one), waits for it and returns its output.
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          const std::string& cwd = {});

}  // namespace kvr::test

namespace kvr::test {

/// A running child whose standard output and error go to files, for programs
/// that do not end by themselves (the launcher window).
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts args[0]; false (and the reason in err()) when it cannot start.
    bool start(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::string& cwd = {});
    /// Polls until `path` exists with a non-zero size, the child ended, or the time is up.
    bool wait_for_file(const std::string& path, int timeout_ms);
    /// Polls until the child's standard error contains `text`, the child ended, or the time is up.
    bool wait_for_err(const std::string& text, int timeout_ms);
    /// Waits up to timeout_ms for the child to end; its exit code, or -1 if it still runs.
    int wait(int timeout_ms);
    /// Asks the child to quit (SIGTERM on POSIX) and returns at once.
    void ask_to_quit();
    /// Asks the child to quit (SIGTERM on POSIX), waits up to timeout_ms, then kills it.
    /// Returns its exit code (-1 when it had to be killed).
    int terminate(int timeout_ms);
    bool running();

    std::string out() const;
    std::string err() const;

private:
    SDL_Process* proc_ = nullptr;
    std::string dir_;
    int exit_code_ = -1;
    bool ended_ = false;
    std::string start_error_;
};

}  // namespace kvr::test
