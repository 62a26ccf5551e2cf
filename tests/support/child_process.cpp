/*
 * Runs a child program through SDL with its standard output and error redirected to two files in a
 * private temporary folder. Files, unlike pipes, need no reader to keep the child from blocking,
 * and they can be read while it still runs. start() comes first; after it the wait functions poll,
 * and they all learn about the child's end through running(), which stores the exit code. The
 * destructor ends a child that is left over and removes the folder.
 */
#include <SDL3/SDL.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/process_props.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr::test {

namespace {

std::string make_dir() {
    static int n = 0;
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    for (;;) {
        auto p = base / ("kvr-child-" + std::to_string(SDL_GetTicksNS()) + "-" + std::to_string(n++));
        // create_directory returns false when the folder already exists, so a name taken by
        // another process leads to another round with the next number, and no two children share a
        // folder.
        if (std::filesystem::create_directory(p, ec)) return path_utf8(p);
    }
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (proc_) {
        // SDL_DestroyProcess only frees the handle and does not stop the program, so it is killed
        // first. Waiting for its end also makes sure that it no longer writes into the folder
        // removed below.
        if (!ended_) {
            SDL_KillProcess(proc_, true);
            SDL_WaitProcess(proc_, true, nullptr);
        }
        SDL_DestroyProcess(proc_);
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(fs_path(dir_), ec);
    }
}

bool ChildProcess::start(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& cwd) {
    dir_ = make_dir();
    SDL_IOStream* out = SDL_IOFromFile((dir_ + "/stdout").c_str(), "wb");
    SDL_IOStream* err = SDL_IOFromFile((dir_ + "/stderr").c_str(), "wb");
    if (!out || !err) {
        start_error_ = SDL_GetError();
        // One of the two may have opened although the other failed.
        if (out) SDL_CloseIO(out);
        if (err) SDL_CloseIO(err);
        return false;
    }
    std::vector<const char*> argv;
    // The pointers refer to the strings in `args`, which outlive the call that creates the
    // process. SDL expects a null pointer at the end.
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // true starts from a copy of the current environment, so the variables in `env` add to it or
    // replace values without touching the test's own.
    SDL_Environment* e = SDL_CreateEnvironment(true);
    for (const auto& [k, v] : env) SDL_SetEnvironmentVariable(e, k.c_str(), v.c_str(), true);
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, e);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_POINTER, out);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_POINTER, err);
    if (!cwd.empty()) SDL_SetStringProperty(props, kProcessWorkingDirectoryProperty, cwd.c_str());
    proc_ = SDL_CreateProcessWithProperties(props);
    // Fetched before the clean-up calls, which could set another error.
    if (!proc_) start_error_ = SDL_GetError();
    SDL_DestroyProperties(props);
    SDL_DestroyEnvironment(e);
    // The child has its own copies of the descriptors now.
    SDL_CloseIO(out);
    SDL_CloseIO(err);
    return proc_ != nullptr;
}

// Asks without blocking. Once the end has been seen, the result is kept and SDL is not asked
// again.
bool ChildProcess::running() {
    if (!proc_ || ended_) return false;
    int code = -1;
    if (SDL_WaitProcess(proc_, false, &code)) {
        ended_ = true;
        exit_code_ = code;
        return false;
    }
    return true;
}

bool ChildProcess::wait_for_file(const std::string& path, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::error_code ec;
        auto size = std::filesystem::file_size(fs_path(path), ec);
        // An empty file does not count, since it may have just been created; a non-zero size still
        // does not mean that the writer has finished.
        if (!ec && size > 0) return true;
        if (!running() || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChildProcess::wait_for_err(const std::string& text, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (err().find(text) != std::string::npos) return true;
        // Reads once more, because the child may have written the text after the first read and
        // ended before the check.
        if (!running()) return err().find(text) != std::string::npos;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ChildProcess::wait(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_code_;
}

void ChildProcess::ask_to_quit() {
    if (proc_ && running()) SDL_KillProcess(proc_, false);
}

int ChildProcess::terminate(int timeout_ms) {
    if (!proc_) return -1;
    if (running()) {
        ask_to_quit();
        // -1 from wait() normally means that the time is up, but it could also be the child's own
        // code, so running() decides.
        if (wait(timeout_ms) == -1 && running()) {
            SDL_KillProcess(proc_, true);
            SDL_WaitProcess(proc_, true, nullptr);
            // Set by hand because this wait bypasses running(); otherwise the destructor would
            // kill and wait again.
            ended_ = true;
            exit_code_ = -1;
            return -1;
        }
    }
    return exit_code_;
}

std::string ChildProcess::out() const { return dir_.empty() ? std::string() : read_file(dir_ + "/stdout"); }
std::string ChildProcess::err() const {
    // After a failed start the file can exist but be empty, so the reason from SDL is appended to
    // its content.
    return dir_.empty() ? start_error_ : read_file(dir_ + "/stderr") + start_error_;
}

}  // namespace kvr::test
