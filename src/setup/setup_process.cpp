#include "setup/setup_process.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>

#include "platform/paths.h"
#include "platform/process_group.h"

namespace kvr {

namespace {

using Clock = std::chrono::steady_clock;

// One read takes what a pipe holds on Linux, so a busy script costs one
// wake-up per filled buffer rather than one per few lines.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr int kNotReadyWaitMs = 10;
constexpr auto kBatch = std::chrono::milliseconds(1);
constexpr auto kExitCheckEvery = std::chrono::milliseconds(10);
// More than any pipe holds (Linux: 64 KiB, at most 1 MiB when enlarged).
constexpr std::size_t kPipeCapacity = std::size_t{1} << 20;
constexpr Uint64 kInputGraceMs = 10000;
constexpr Uint64 kTerminateGraceMs = 3000;
constexpr Uint64 kAfterKillMs = 3600000;

// One trailing carriage return of a CRLF line end.
void drop_cr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Cuts an overlong line to kMaxLineBytes, not inside a UTF-8 sequence, and
// marks it. The mark also keeps a cut JSON object from reading as an event.
void cut(std::string& line) {
    std::size_t keep = kMaxLineBytes;
    for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80; ++back)
        --keep;
    line.resize(keep);
    line += kMarkCut;
}

}  // namespace

// The line being assembled by the reader.
struct SetupProcess::Lines {
    std::string pending;    // bytes of the current line so far
    bool skipping = false;  // the current line was cut; drop up to its end
    std::vector<SetupEvent> parsed;  // lines of the current read, not yet queued
};

bool SetupProcess::start(const std::vector<std::string>& args, const std::string& working_dir,
                         const std::string& log_path, bool stdin_pipe) {
    if (child_ || args.empty()) return false;

    GroupSpawn spawn;
    spawn.args = args;
    spawn.working_dir = working_dir;
    spawn.env = {{"PYTHONUNBUFFERED", "1"}, {"PYTHONUTF8", "1"}};
    spawn.stdin_pipe = stdin_pipe;
    std::string why;
    child_ = group_spawn(spawn, why);
    if (!child_) {
        error = args.front() + " lässt sich nicht starten: " + why;
        return false;
    }
    input_open_ = stdin_pipe;
    log_path_ = log_path;
    if (!log_path_.empty()) {
        // Creates or empties the log; the reader appends to it.
        std::ofstream(fs_path(log_path_), std::ios::binary | std::ios::trunc);
    }
    busy_.store(true);
    reader_ = std::thread([this] { read_output(); });
    return true;
}

void SetupProcess::handle_line(Lines& lines, const std::string& line, std::ostream* log) {
    if (log) {
        log->write(line.data(), static_cast<std::streamsize>(line.size()));
        log->put('\n');
    }
    lines.parsed.push_back(parse_event(line));
}

void SetupProcess::queue(Lines& lines, std::ostream* log) {
    if (log) log->flush();  // the user may follow the log while the run goes on
    if (lines.parsed.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (SetupEvent& e : lines.parsed) {
        summary_add(summary_, e);
        events_.push_back(std::move(e));
    }
    lines.parsed.clear();
}

void SetupProcess::take(Lines& lines, const char* data, std::size_t size, std::ostream* log) {
    std::size_t at = 0;
    while (at < size) {
        const void* found = std::memchr(data + at, '\n', size - at);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
        if (lines.skipping) {
            lines.skipping = found == nullptr;
        } else {
            lines.pending.append(data + at, end - at);
            if (found) {
                drop_cr(lines.pending);
                if (lines.pending.size() > kMaxLineBytes) cut(lines.pending);
                handle_line(lines, lines.pending, log);
                lines.pending.clear();
            } else if (lines.pending.size() > kMaxLineBytes) {
                cut(lines.pending);
                handle_line(lines, lines.pending, log);
                lines.pending.clear();
                lines.skipping = true;
            }
        }
        at = found ? end + 1 : size;
    }
    // The lines of one read reach the owner together: one lock per read, not per line.
    queue(lines, log);
}

// Reads until the output ends, or until the child itself ended and the grace
// for its output has passed. True when the output ended.
//
// What the child wrote before it ended is still in the pipe, at most a pipe's
// capacity; it is read in full however long that takes on a busy machine, so
// the grace only starts once the pipe was found empty after the end (or a
// pipe's capacity came through since, from a helper writing flat out).
bool SetupProcess::read_lines(Lines& lines, std::ostream* log) {
    std::vector<char> block(kReadBlock);
    bool exited = false;
    bool drained = false;
    std::size_t read_since_exit = 0;
    Clock::time_point grace_from{};
    Clock::time_point next_check{};
    for (;;) {
        std::size_t n = 0;
        const GroupRead r = group_read(child_, block.data(), block.size(), n);
        if (r == GroupRead::End) return true;
        if (r == GroupRead::Data) {
            take(lines, block.data(), n, log);
            if (exited) read_since_exit += n;
        }
        const auto now = Clock::now();
        if (exited && !drained && (r == GroupRead::Idle || read_since_exit >= kPipeCapacity)) {
            drained = true;
            grace_from = now;
        }
        // The child's end is looked at while waiting and, when a helper keeps
        // writing, every few milliseconds in between.
        if (r == GroupRead::Idle || now >= next_check) {
            next_check = now + kExitCheckEvery;
            int ignored = 0;
            if (!exited && group_exited(child_, ignored)) exited = true;
            if (exited && (stopping_.load() || (drained && now - grace_from >= std::chrono::milliseconds(kOutputGraceMs))))
                return false;
        }
        if (r == GroupRead::Idle) {
            // Sleep until data comes (at most 10 ms), then give the script a
            // moment to write more: a script printing line by line would
            // otherwise wake the reader once per line, which slows the script
            // itself down. The pause is kept shorter than the time a fast
            // script needs to fill a pipe buffer (64 KiB on Linux, a few
            // milliseconds of Python printing flat out).
            group_wait_output(child_, kNotReadyWaitMs);
            std::this_thread::sleep_for(kBatch);
        }
    }
}

void SetupProcess::report_failure(const char* what, std::ostream* log) noexcept {
    try {
        SetupEvent e;
        e.kind = EventKind::error;
        e.event = "error";
        e.message = std::string("Fehler beim Lesen der Skriptausgabe: ") + what;
        if (log) {
            *log << e.message << '\n';
            log->flush();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        summary_add(summary_, e);
        events_.push_back(std::move(e));
    } catch (...) {
        // Nothing left to report with; the run still ends below.
    }
}

void SetupProcess::read_output() {
    // A standard stream, not an SDL one: SDL opens files for writing without
    // sharing on Windows, so nobody could read the log while a build runs.
    std::ofstream log_file;
    std::ostream* log = nullptr;
    bool output_ended = false;
    Lines lines;
    // The lines read before a failure still reach the owner, ahead of it.
    auto queue_what_was_read = [&]() noexcept {
        try {
            queue(lines, log);
        } catch (...) {
            // No memory for them either; the failure below is what counts.
        }
    };
    try {
        if (!log_path_.empty()) log_file.open(fs_path(log_path_), std::ios::binary | std::ios::app);
        if (log_file.is_open()) log = &log_file;
        output_ended = read_lines(lines, log);
        if (!lines.pending.empty() && !lines.skipping) {
            drop_cr(lines.pending);
            handle_line(lines, lines.pending, log);
            queue(lines, log);
        }
    } catch (const std::exception& e) {
        // Out of memory, most likely. Nobody reads the pipe any more, so the
        // script would block on it for ever: it ends with the group below.
        queue_what_was_read();
        report_failure(e.what(), log);
        output_ended = false;
    } catch (...) {
        queue_what_was_read();
        report_failure("unbekannte Ausnahme", log);
        output_ended = false;
    }

    // A child may close its output and live on; its exit code is still wanted.
    // Otherwise (grace passed, read failure) the group is ended right away.
    int code = -1;
    for (int tries = 0; output_ended && !group_exited(child_, code); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(tries < 50 ? 1 : 10));
    code = group_finish(child_);

    log_file.close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exit_ = code;
    }
    busy_.store(false);  // busy false implies a known exit code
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
    if (!child_ || !busy_.load() || deadline_ != 0) return;
    stopping_.store(true);
    if (input_open_) {
        group_close_input(child_);
        input_open_ = false;
        deadline_ = SDL_GetTicks() + kInputGraceMs;
    } else {
        group_signal(child_, false);
        deadline_ = SDL_GetTicks() + kTerminateGraceMs;
    }
}

void SetupProcess::tick() {
    if (!busy_.load() || deadline_ == 0) return;
    const Uint64 now = SDL_GetTicks();
    if (now > deadline_) {
        group_signal(child_, true);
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
    if (busy_.load() && child_) {
        if (deadline_ == 0) {
            if (input_open_) {
                group_close_input(child_);
                input_open_ = false;
            } else {
                group_signal(child_, false);
            }
        }
        group_signal(child_, true);
    }
    if (reader_.joinable()) reader_.join();
    group_free(child_);
}

}  // namespace kvr
