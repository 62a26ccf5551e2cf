#include "setup/setup_process.h"

#include <SDL3/SDL.h>

#include <fstream>

#include "platform/child_exit.h"
#include "platform/paths.h"
#include "platform/pipe_wait.h"
#include "platform/process_props.h"

namespace kvr {

namespace {

constexpr size_t kReadBlock = 4096;
constexpr int kNotReadyWaitMs = 10;
constexpr Uint32 kBatchMs = 1;
constexpr Uint64 kInputGraceMs = 10000;
constexpr Uint64 kTerminateGraceMs = 3000;
constexpr Uint64 kAfterKillMs = 3600000;

// One trailing carriage return of a CRLF line end.
void drop_cr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

bool SetupProcess::start(const std::vector<std::string>& args, const std::string& working_dir,
                         const std::string& log_path, bool stdin_pipe) {
    if (process_ || args.empty()) return false;

    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    SDL_Environment* env = SDL_CreateEnvironment(true);
    if (env) {
        SDL_SetEnvironmentVariable(env, "PYTHONUNBUFFERED", "1", true);
        SDL_SetEnvironmentVariable(env, "PYTHONUTF8", "1", true);
    }
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    if (env) SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, env);
    if (!working_dir.empty()) SDL_SetStringProperty(props, kProcessWorkingDirectoryProperty, working_dir.c_str());
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER,
                          stdin_pipe ? SDL_PROCESS_STDIO_APP : SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, kChildInBackground);
    process_ = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (env) SDL_DestroyEnvironment(env);
    if (!process_) {
        error = args.front() + " lässt sich nicht starten: " + SDL_GetError();
        return false;
    }

    const Sint64 pid = SDL_GetNumberProperty(SDL_GetProcessProperties(process_), SDL_PROP_PROCESS_PID_NUMBER, 0);
    if (pid != 0) handle_ = child_exit_open(pid);
    if (stdin_pipe) input_ = SDL_GetProcessInput(process_);
    log_path_ = log_path;
    if (!log_path_.empty()) {
        // Creates or empties the log; the reader appends to it.
        std::ofstream(fs_path(log_path_), std::ios::binary | std::ios::trunc);
    }
    SDL_IOStream* out = SDL_GetProcessOutput(process_);
    busy_.store(true);
    reader_ = std::thread([this, out] { read_output(out); });
    return true;
}

void SetupProcess::handle_line(const std::string& line, std::ostream* log) {
    if (log) {
        log->write(line.data(), static_cast<std::streamsize>(line.size()));
        log->put('\n');
        log->flush();  // the user may follow the log while the run goes on
    }
    SetupEvent e = parse_event(line);
    std::lock_guard<std::mutex> lock(mutex_);
    summary_add(summary_, e);
    events_.push_back(std::move(e));
}

void SetupProcess::read_output(SDL_IOStream* out) {
    // A standard stream, not an SDL one: SDL opens files for writing without
    // sharing on Windows, so nobody could read the log while a build runs.
    std::ofstream log_file;
    if (!log_path_.empty()) log_file.open(fs_path(log_path_), std::ios::binary | std::ios::app);
    std::ostream* log = log_file.is_open() ? &log_file : nullptr;

    if (out) {
        std::string pending;
        std::string line;
        char block[kReadBlock];
        for (;;) {
            const size_t n = SDL_ReadIO(out, block, sizeof block);
            if (n > 0) {
                const size_t scan_from = pending.size();
                pending.append(block, n);
                size_t begin = 0;
                size_t nl = pending.find('\n', scan_from);
                while (nl != std::string::npos) {
                    line.assign(pending, begin, nl - begin);
                    drop_cr(line);
                    handle_line(line, log);
                    begin = nl + 1;
                    nl = pending.find('\n', begin);
                }
                pending.erase(0, begin);
                continue;
            }
            if (SDL_GetIOStatus(out) == SDL_IO_STATUS_NOT_READY) {
                // Sleep until data comes (at most 10 ms), then give the script
                // a moment to write more: a script printing line by line would
                // otherwise wake the reader once per line, which slows the
                // script itself down. The pause is kept shorter than the time
                // a fast script needs to fill a pipe buffer (64 KiB on Linux,
                // a few milliseconds of Python printing flat out).
                wait_readable(out, kNotReadyWaitMs);
                SDL_Delay(kBatchMs);
                continue;
            }
            if (!pending.empty()) {
                drop_cr(pending);
                handle_line(pending, log);
            }
            break;
        }
    }

    // The output has ended; the child is about to exit (or has). Poll for it
    // instead of a blocking wait so that a kill from the owner never runs
    // concurrently with SDL's wait on the same process.
    int code = -1;
    for (int tries = 0;; ++tries) {
        {
            std::lock_guard<std::mutex> lock(process_mutex_);
            SDL_ClearError();
            int c = -1;
            if (SDL_WaitProcess(process_, false, &c)) {
                code = c;
                reaped_ = true;
                break;
            }
            // A failed wait (the child was reaped elsewhere) sets an error;
            // a child still running does not. Give up on the former.
            if (*SDL_GetError() != '\0') break;
        }
        // Usually the child is gone within a millisecond or two; one that
        // closed its output and lives on is checked less often.
        SDL_Delay(tries < 50 ? 1 : 10);
    }
    if (handle_) {
        int c = 0;
        if (child_exit_read(handle_, c)) code = c;
        child_exit_close(handle_);
        handle_ = nullptr;
    }
    log_file.close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exit_ = code;
    }
    busy_.store(false);  // busy false implies a known exit code
    // SDL keeps its error text per thread; a thread SDL did not start must
    // free it itself.
    SDL_CleanupTLS();
}

void SetupProcess::kill_child(bool force) {
    std::lock_guard<std::mutex> lock(process_mutex_);
    if (process_ && !reaped_) SDL_KillProcess(process_, force);
}

bool SetupProcess::running() const {
    if (busy_.load()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return !events_.empty();
}

std::vector<SetupEvent> SetupProcess::poll() {
    std::vector<SetupEvent> out;
    std::lock_guard<std::mutex> lock(mutex_);
    out.swap(events_);
    return out;
}

RunSummary SetupProcess::summary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return summary_;
}

int SetupProcess::exit_code() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return summary_exit(summary_, exit_);
}

void SetupProcess::stop() {
    if (!process_ || !busy_.load() || deadline_ != 0) return;
    if (input_) {
        SDL_CloseIO(input_);
        input_ = nullptr;
        deadline_ = SDL_GetTicks() + kInputGraceMs;
    } else {
        kill_child(false);
        deadline_ = SDL_GetTicks() + kTerminateGraceMs;
    }
}

void SetupProcess::tick() {
    if (!busy_.load() || deadline_ == 0) return;
    const Uint64 now = SDL_GetTicks();
    if (now > deadline_) {
        kill_child(true);
        deadline_ = now + kAfterKillMs;
    }
}

void SetupProcess::wait() {
    while (busy_.load()) {
        tick();
        SDL_Delay(20);
    }
    if (reader_.joinable()) reader_.join();
}

SetupProcess::~SetupProcess() {
    if (busy_.load() && process_) {
        if (deadline_ == 0) {
            if (input_) {
                SDL_CloseIO(input_);
                input_ = nullptr;
            } else {
                kill_child(false);
            }
        }
        kill_child(true);
    }
    if (reader_.joinable()) reader_.join();
    if (process_) SDL_DestroyProcess(process_);
}

}  // namespace kvr
