// A setup script's child on Windows: started suspended into a job object with
// kill-on-close, its full 32-bit exit status, its working folder, and the
// whole tree ending with the run, also when the process that owns the job is
// killed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/process_group.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the merged output until `text` came (true) or the output ended.
bool read_until(kvr::ProcessGroup* g, const std::string& text, std::string& out) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    char buf[4096];
    while (out.find(text) == std::string::npos) {
        std::size_t n = 0;
        const kvr::GroupRead r = kvr::group_read(g, buf, sizeof buf, n);
        if (r == kvr::GroupRead::End || Clock::now() > until) return false;
        if (r == kvr::GroupRead::Data) out.append(buf, n);
        else kvr::group_wait_output(g, 10);
    }
    return true;
}

// The id after "enkel " in the output of the fake script's --spawn.
DWORD helper_in(const std::string& out) {
    const auto at = out.find("enkel ");
    return at == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(out.substr(at + 6)));
}

// Whether the process ended within the (generous) time; true when it is gone.
bool ends_within(DWORD pid, DWORD timeout_ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return true;
    const bool ended = WaitForSingleObject(h, timeout_ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

kvr::ProcessGroup* spawn(std::vector<std::string> args, const std::string& dir = {}) {
    kvr::GroupSpawn s;
    s.args = std::move(args);
    s.working_dir = dir;
    std::string error;
    kvr::ProcessGroup* g = kvr::group_spawn(s, error);
    EXPECT_NE(g, nullptr) << error;
    return g;
}

int wait_exited(kvr::ProcessGroup* g) {
    int code = -7;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!kvr::group_exited(g, code) && Clock::now() < until) Sleep(5);
    return code;
}

}  // namespace

TEST(WindowsProcessGroup, FullStatusOfTheChild) {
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
        kvr::ProcessGroup* g = spawn({KVR_EXIT_WITH, c.status});
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(wait_exited(g), c.code);
        EXPECT_EQ(kvr::group_finish(g), c.code);
        kvr::group_free(g);
    }
}

TEST(WindowsProcessGroup, RunningChildHasNoStatusUntilItIsEnded) {
    kvr::ProcessGroup* g = spawn({KVR_EXIT_WITH, "4", "60000"});
    ASSERT_NE(g, nullptr);
    int code = -7;
    EXPECT_FALSE(kvr::group_exited(g, code));
    EXPECT_EQ(code, -7);
    kvr::group_signal(g, true);  // ends the job: status 1
    EXPECT_EQ(wait_exited(g), 1);
    kvr::group_free(g);
}

// A folder name that only UTF-16 can express.
TEST(WindowsProcessGroup, ChildStartsInTheGivenWorkingFolder) {
    kvr::test::TempDir t;
    const std::string dir = t / "Arbeits\xC3\xB6rdner \xE6\x97\xA5\xE6\x9C\xAC";  // "Arbeitsördner 日本"
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::create_directories(kvr::fs_path(dir), ec)) << ec.message();
    const std::string report = t / "cwd.txt";
    kvr::ProcessGroup* g = spawn({KVR_EXIT_WITH, "0", "0", report}, dir);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(wait_exited(g), 0);
    kvr::group_free(g);
    const std::string got = kvr::test::read_file(report);
    EXPECT_TRUE(std::filesystem::equivalent(kvr::fs_path(got), kvr::fs_path(dir), ec)) << got;
}

TEST(WindowsProcessGroup, EndOfTheRunEndsTheHelperTheChildStarted) {
    kvr::ProcessGroup* g = spawn({KVR_FAKE_SCRIPT, "--spawn", "--hang", "--print", "bereit", "--exit", "0"});
    ASSERT_NE(g, nullptr);
    std::string out;
    ASSERT_TRUE(read_until(g, "bereit", out)) << out;
    const DWORD helper = helper_in(out);
    ASSERT_NE(helper, 0u) << out;
    EXPECT_EQ(wait_exited(g), 0);
    EXPECT_FALSE(ends_within(helper, 200)) << "the helper should live until the run ends";
    EXPECT_EQ(kvr::group_finish(g), 0);
    EXPECT_TRUE(ends_within(helper, 20000)) << "the job did not end the helper";
    kvr::group_free(g);
}

// The launcher may itself be killed (task manager, a crash): the system then
// closes its job handles, and kill-on-close ends the scripts' trees.
TEST(WindowsProcessGroup, KilledOwnerTakesTheTreeWithIt) {
    kvr::ProcessGroup* owner = spawn({KVR_GROUP_OWNER, KVR_FAKE_SCRIPT});
    ASSERT_NE(owner, nullptr);
    std::string out;
    ASSERT_TRUE(read_until(owner, "bereit", out)) << out;
    const DWORD helper = helper_in(out);
    ASSERT_NE(helper, 0u) << out;
    // Only the owner: it is the direct child of this group, the script and
    // its helper sit in the owner's own job.
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(out.substr(out.find("owner ") + 6))));
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 9);
    CloseHandle(h);
    EXPECT_TRUE(ends_within(helper, 20000)) << "the helper outlived the killed owner";
    kvr::group_free(owner);
}
