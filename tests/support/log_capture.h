#pragma once
// Collects the lines logged through SDL_Log while it exists, so a test can
// check the launcher's log lines without a console.
#include <SDL3/SDL.h>

#include <string>
#include <vector>

namespace kvr::test {

class LogCapture {
public:
    LogCapture() {
        SDL_GetLogOutputFunction(&old_fn_, &old_data_);
        SDL_SetLogOutputFunction(&LogCapture::collect, this);
    }
    ~LogCapture() { SDL_SetLogOutputFunction(old_fn_, old_data_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<LogCapture*>(self)->lines_.emplace_back(message);
    }
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace kvr::test
