/*
 * Puts `output` in front of SDL's log function: a message is kept in the deque first, then handed
 * to the function that was there before. One mutex guards the lines and the hook data.
 */
#include "setup/run_log.h"

#include <SDL3/SDL_log.h>

#include <deque>
#include <mutex>

namespace kvr {
namespace {

struct Kept {
    std::mutex mutex;
    std::deque<std::string> lines;
    SDL_LogOutputFunction previous = nullptr;
    void* previous_data = nullptr;
    bool installed = false;
};

Kept& kept() {
    static Kept k;  // never destroyed before SDL's last log call: a leak on purpose
    return k;
}

void keep(const std::string& line) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.lines.push_back(line);
    while (k.lines.size() > kRunLogMaxLines) k.lines.pop_front();
}

void output(void*, int category, SDL_LogPriority priority, const char* message) {
    keep(message ? message : "");
    Kept& k = kept();
    SDL_LogOutputFunction fn;
    void* data;
    {
        // Copied under the lock but called without it: keep takes the same mutex, so a log call
        // from within the old function would otherwise deadlock.
        std::lock_guard<std::mutex> lock(k.mutex);
        fn = k.previous;
        data = k.previous_data;
    }
    if (fn) fn(data, category, priority, message);
}

}  // namespace

void run_log_install() {
    Kept& k = kept();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.installed) return;
        k.installed = true;
        // Must come before the hook is set; afterwards SDL would return `output` itself, which
        // would then call itself without end.
        SDL_GetLogOutputFunction(&k.previous, &k.previous_data);
    }
    SDL_SetLogOutputFunction(output, nullptr);
}

void run_log_add(const std::string& line) { keep(line); }

std::vector<std::string> run_log_lines() {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return {k.lines.begin(), k.lines.end()};
}

}  // namespace kvr
