// The exit code of a background child, read through the process handle:
// SDL reports none in background mode, which is how setup scripts run here.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/child_exit.h"
#include "platform/paths.h"
#include "platform/process_props.h"
#include "support/temp_dir.h"

namespace {

struct Child {
    SDL_Process* process = nullptr;
    void* handle = nullptr;
    explicit Child(const std::string& status, const std::string& delay_ms = "0", const std::string& cwd = {},
                   const std::string& cwd_file = {}) {
        const char* args[] = {KVR_EXIT_WITH, status.c_str(), delay_ms.c_str(),
                              cwd_file.empty() ? nullptr : cwd_file.c_str(), nullptr};
        SDL_PropertiesID props = SDL_CreateProperties();
        SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
        SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_BACKGROUND_BOOLEAN, true);
        if (!cwd.empty()) SDL_SetStringProperty(props, kvr::kProcessWorkingDirectoryProperty, cwd.c_str());
        process = SDL_CreateProcessWithProperties(props);
        SDL_DestroyProperties(props);
        if (process)
            handle = kvr::child_exit_open(
                SDL_GetNumberProperty(SDL_GetProcessProperties(process), SDL_PROP_PROCESS_PID_NUMBER, 0));
    }
    ~Child() {
        kvr::child_exit_close(handle);
        if (process) {
            SDL_KillProcess(process, true);
            SDL_DestroyProcess(process);
        }
    }
    void wait() const {
        int ignored = 0;
        SDL_WaitProcess(process, true, &ignored);
    }
};

}  // namespace

TEST(WindowsChildExit, FullStatusOfABackgroundChild) {
    ASSERT_TRUE(kvr::kChildInBackground);
    struct Case {
        const char* status;
        int code;
    } cases[] = {
        {"0", 0},
        {"3", 3},
        {"300", 300},  // beyond the 8 bits a POSIX exit status has
        {"259", 259},  // the value of STILL_ACTIVE, from a child that really ended
        {"0xC0000005", static_cast<int>(0xC0000005u)},  // an access violation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Child child(c.status);
        ASSERT_NE(child.process, nullptr) << SDL_GetError();
        ASSERT_NE(child.handle, nullptr);
        child.wait();
        int code = -7;
        ASSERT_TRUE(kvr::child_exit_read(child.handle, code));
        EXPECT_EQ(code, c.code);
    }
}

TEST(WindowsChildExit, RunningChildAndMissingHandleLeaveTheCodeAlone) {
    Child child("4", "60000");
    ASSERT_NE(child.process, nullptr) << SDL_GetError();
    ASSERT_NE(child.handle, nullptr);
    int code = -7;
    EXPECT_FALSE(kvr::child_exit_read(child.handle, code));
    EXPECT_EQ(code, -7);
    EXPECT_FALSE(kvr::child_exit_read(nullptr, code));
    EXPECT_EQ(code, -7);
    EXPECT_EQ(kvr::child_exit_open(0), nullptr);
    kvr::child_exit_close(nullptr);
    // A forced kill shows up as the status SDL's termination sets.
    SDL_KillProcess(child.process, true);
    child.wait();
    EXPECT_TRUE(kvr::child_exit_read(child.handle, code));
    EXPECT_EQ(code, 1);
}

// The working-folder property that our SDL build carries as a backport, with
// a folder name that only UTF-16 can express.
TEST(WindowsChildExit, BackgroundChildStartsInTheGivenWorkingFolder) {
    kvr::test::TempDir t;
    const std::string dir = t / "Arbeits\xC3\xB6rdner \xE6\x97\xA5\xE6\x9C\xAC";  // "Arbeitsördner 日本"
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::create_directories(kvr::fs_path(dir), ec)) << ec.message();
    const std::string report = t / "cwd.txt";
    Child child("0", "0", dir, report);
    ASSERT_NE(child.process, nullptr) << SDL_GetError();
    child.wait();
    int code = -7;
    ASSERT_TRUE(kvr::child_exit_read(child.handle, code));
    EXPECT_EQ(code, 0);
    const std::string got = kvr::test::read_file(report);
    EXPECT_TRUE(std::filesystem::equivalent(kvr::fs_path(got), kvr::fs_path(dir), ec)) << got;
}
