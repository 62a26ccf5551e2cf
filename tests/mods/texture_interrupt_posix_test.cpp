// An import killed at any moment must never cost the user a pack: the child
// helper runs one import under ptrace and is killed with SIGKILL on entry to
// its n-th system call, for many n across the whole import (reading, staging,
// the swap, the state file). Afterwards the game's pack folder, once settled
// as the launcher does at start-up, holds the old pack or the new one,
// complete, and the next import cleans up and succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mods/texture_pack_import.h"
#include "mods/texture_pack_rules.h"
#include "support/zip_writer.h"
#include "texture_pack_fixture.h"

namespace kvr {
namespace {

using test::GameWithPack;
using Files = std::map<std::string, std::string>;

const char* const kSerial = "SLES-04417";

struct Traced {
    bool traced = false; // the child stopped for the tracer at all
    long syscalls = 0;   // system calls entered after the child's SIGSTOP
    bool killed = false;
    int exit_code = -1;  // when it ended by itself
};

// Starts args under ptrace. After the child's own SIGSTOP every system call
// entry is counted; on entry number `kill_at` (0: never) the child is killed
// before the call runs.
Traced run_traced(const std::vector<std::string>& args, long kill_at) {
    Traced r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under a tracer
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);  // stopped at exec, unless tracing is not allowed here
    if (!WIFSTOPPED(st)) {
        if (WIFEXITED(st)) r.exit_code = WEXITSTATUS(st);
        return r;
    }
    r.traced = true;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool counting = false;
    bool in_call = false;
    int deliver = 0;
    for (;;) {
        ::ptrace(counting ? PTRACE_SYSCALL : PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(deliver));
        deliver = 0;
        if (::waitpid(pid, &st, 0) != pid) break;
        if (WIFEXITED(st)) {
            r.exit_code = WEXITSTATUS(st);
            break;
        }
        if (WIFSIGNALED(st)) break;
        const int sig = WSTOPSIG(st);
        if (sig == (SIGTRAP | 0x80)) {
            if (!in_call && ++r.syscalls == kill_at) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &st, 0);
                r.killed = true;
                break;
            }
            in_call = !in_call;
        } else if (sig == SIGSTOP && !counting) {
            counting = true;  // the import starts now
        } else {
            deliver = sig;
        }
    }
    return r;
}

struct Packs {
    test::TempDir tmp;
    std::string folder = tmp / "new";
    std::string zip = tmp / "new.zip";
    std::string third = tmp / "third";
    Files new_files;
    Files third_files;

    Packs() {
        const Files content = {{"a.png", "new-a"}, {"ui/b.png", std::string(3000, 'b')}, {"c.png", "new-c"}};
        test::ZipWriter z;
        for (const auto& [name, data] : content) {
            test::write_file(folder + "/replacements/" + name, data);
            z.add_deflated("Pack/replacements/" + name, data);
        }
        test::write_file(folder + "/config.yaml", "new: 1\n");
        z.add_stored("Pack/config.yaml", "new: 1\n");
        z.write(zip);
        test::write_file(third + "/t.png", "third");

        new_files = {{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}, {"config.yaml", "new: 1\n"}};
        for (const auto& [name, data] : content) new_files["replacements/" + name] = data;
        third_files = {{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}, {"replacements/t.png", "third"}};
    }
};

// Kill points: all of them when there are few, else the whole tail (swap and
// state file) and an even spread over the rest.
std::vector<long> kill_points(long total) {
    std::vector<long> points;
    const long tail = 70;
    const long spread = 60;
    for (long n = 1; n <= total; ++n) {
        const bool in_tail = n > total - tail;
        const bool on_grid = total <= tail + spread || n % ((total - tail) / spread + 1) == 0;
        if (in_tail || on_grid) points.push_back(n);
    }
    return points;
}

void check_kills(const std::string& source, const Packs& packs) {
    const std::string old_state = GameWithPack(false).state_text;
    const std::string new_state = mod_state_set_hd_textures(old_state, true, "1.4.0");

    long total = 0;
    {
        GameWithPack g;
        const Traced full = run_traced({TEXTURE_IMPORT_CHILD, source, g.game, kSerial}, 0);
        if (!full.traced) GTEST_SKIP() << "this machine does not let a test trace its child (ptrace)";
        ASSERT_EQ(full.exit_code, 0);
        ASSERT_EQ(g.files(), packs.new_files);
        total = full.syscalls;
    }
    const std::vector<long> points = kill_points(total);
    ASSERT_GE(points.size(), 50u) << "only " << total << " system calls";

    int saw_old = 0, saw_new = 0;
    for (long n : points) {
        SCOPED_TRACE("killed at system call " + std::to_string(n) + " of " + std::to_string(total));
        GameWithPack g;
        const Traced t = run_traced({TEXTURE_IMPORT_CHILD, source, g.game, kSerial}, n);
        ASSERT_TRUE(t.killed);

        if (n % 2 == 0) {
            // What the launcher does at start-up, before any game can run.
            texture_pack_recover(g.game, kSerial);
            const Files now = g.files();
            if (now == test::old_pack_files()) {
                ++saw_old;
                EXPECT_EQ(g.state(), old_state);
            } else {
                ++saw_new;
                EXPECT_EQ(now, packs.new_files);
                EXPECT_TRUE(g.state() == old_state || g.state() == new_state) << g.state();
            }
            EXPECT_TRUE(g.clean());
        }
        // The next import settles whatever is left and replaces the pack.
        std::string error;
        ASSERT_TRUE(texture_pack_import(packs.third, g.game, kSerial, {}, error)) << error;
        EXPECT_EQ(g.files(), packs.third_files);
        EXPECT_TRUE(g.clean());
    }
    // The points reach both sides of the swap.
    EXPECT_GT(saw_old, 0);
    EXPECT_GT(saw_new, 0);
}

TEST(TextureImportInterrupted, FolderSource) {
    Packs packs;
    check_kills(packs.folder, packs);
}

TEST(TextureImportInterrupted, ZipSource) {
    Packs packs;
    check_kills(packs.zip, packs);
}

}  // namespace
}  // namespace kvr
