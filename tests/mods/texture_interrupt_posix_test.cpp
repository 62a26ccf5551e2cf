// An import or removal killed at any moment must never cost the user a pack
// or leave a mix: the child helper runs one operation under ptrace and is
// killed with SIGKILL on entry to its n-th system call, for many n across the
// whole import (reading, staging, the swap, the state file) and for every n
// of a removal. Afterwards the game's pack folder, once settled as the
// launcher does at start-up, holds the old pack or the new one (or none),
// complete, the mod state file says what is installed, and the next
// operation succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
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
    long syscalls = 0;   // system calls entered after the child's SIGSTOP, by all its threads
    int threads = 0;     // threads that entered system calls after the SIGSTOP
    bool killed = false;
    int exit_code = -1;  // when it ended by itself
};

// Decides at a system call entry of thread `tid` whether the child is killed there.
using KillWhen = std::function<bool(pid_t tid, long number)>;

// Starts args under ptrace, with every thread it starts traced as well (the
// import writes its files on worker threads). After the child's own SIGSTOP
// every system call entry of any thread is counted; on entry number
// `kill_at` (0: never), or at the first entry `when` picks, the child is
// killed before the call runs. With threads the count differs a little from
// run to run: a kill point may lie beyond the end of a run.
Traced run_traced(const std::vector<std::string>& args, long kill_at, const KillWhen& when = {}) {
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
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE));
    bool counting = false;
    std::map<pid_t, bool> in_call;  // per thread: between entry and exit of a call
    std::set<pid_t> started;        // threads whose first stop was seen
    pid_t resume = pid;
    int deliver = 0;
    for (;;) {
        if (resume > 0)
            ::ptrace(counting ? PTRACE_SYSCALL : PTRACE_CONT, resume, nullptr, reinterpret_cast<void*>(deliver));
        resume = 0;
        deliver = 0;
        const pid_t tid = ::waitpid(-1, &st, __WALL);
        if (tid < 0) break;
        if (WIFEXITED(st) || WIFSIGNALED(st)) {
            if (tid != pid) continue;  // a thread ended
            if (WIFEXITED(st)) r.exit_code = WEXITSTATUS(st);
            break;
        }
        resume = tid;
        const int sig = WSTOPSIG(st);
        if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_CLONE) continue;
        if (tid != pid && started.insert(tid).second && sig == SIGSTOP) continue;  // a new thread's first stop
        if (sig == (SIGTRAP | 0x80)) {
            bool& inside = in_call[tid];
            if (!inside && (++r.syscalls == kill_at || (when && when(tid, r.syscalls)))) {
                ::kill(pid, SIGKILL);
                // Every thread ends; the whole process has once its leader is reaped.
                for (pid_t t; (t = ::waitpid(-1, &st, __WALL)) >= 0;)
                    if (t == pid && (WIFEXITED(st) || WIFSIGNALED(st))) break;
                r.killed = true;
                break;
            }
            inside = !inside;
        } else if (sig == SIGSTOP && !counting && tid == pid) {
            counting = true;  // the import starts now
        } else {
            deliver = sig;
        }
    }
    r.threads = static_cast<int>(in_call.size());
    return r;
}

#if defined(__x86_64__)
// The NUL-terminated string at `address` in the child.
std::string peek_string(pid_t pid, unsigned long long address) {
    std::string out;
    for (int word = 0; word < 512; ++word) {
        errno = 0;
        const long v = ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + 8ull * word), nullptr);
        if (errno != 0) break;
        for (int b = 0; b < 8; ++b) {
            const char c = static_cast<char>((static_cast<unsigned long>(v) >> (8 * b)) & 0xff);
            if (c == '\0') return out;
            out += c;
        }
    }
    return out;
}

// The entry of a rename whose old name ends in `suffix`.
KillWhen at_rename_of(std::string suffix) {
    return [suffix](pid_t pid, long) {
        user_regs_struct regs{};
        if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
        unsigned long long from = 0;
        if (regs.orig_rax == SYS_rename) from = regs.rdi;
        else if (regs.orig_rax == SYS_renameat || regs.orig_rax == SYS_renameat2) from = regs.rsi;
        else return false;
        const std::string path = peek_string(pid, from);
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
}
#endif

// What the file system sees of an operation, in order: renames (by their
// old name) and flushes (fsync by the file or folder, syncfs).
struct Step {
    std::string call;  // "rename", "fsync", "syncfs"
    std::string path;
};

std::vector<Step> record_steps(const std::vector<std::string>& args) {
    std::vector<Step> steps;
    run_traced(args, 0, [&](pid_t pid, long) {
        user_regs_struct regs{};
        if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
        const auto fd_path = [&](unsigned long long fd) {
            char link[4096];
            const std::string proc = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
            return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
        };
        if (regs.orig_rax == SYS_rename) steps.push_back({"rename", peek_string(pid, regs.rdi)});
        else if (regs.orig_rax == SYS_renameat || regs.orig_rax == SYS_renameat2)
            steps.push_back({"rename", peek_string(pid, regs.rsi)});
        else if (regs.orig_rax == SYS_fsync || regs.orig_rax == SYS_fdatasync) steps.push_back({"fsync", fd_path(regs.rdi)});
        else if (regs.orig_rax == SYS_syncfs) steps.push_back({"syncfs", fd_path(regs.rdi)});
        return false;
    });
    return steps;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Index of the first step of `call` whose path ends with `tail` at or after
// `from`; -1 when there is none.
long find_step(const std::vector<Step>& steps, const std::string& call, const std::string& tail, long from = 0) {
    for (std::size_t i = static_cast<std::size_t>(from); i < steps.size(); ++i)
        if (steps[i].call == call && ends_with(steps[i].path, tail)) return static_cast<long>(i);
    return -1;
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
        // The files were written by workers, so the kills below meet them too.
        EXPECT_GE(full.threads, 2);
        total = full.syscalls;
    }
    const std::vector<long> points = kill_points(total);
    ASSERT_GE(points.size(), 50u) << "only " << total << " system calls";

    int saw_old = 0, saw_new = 0;
    for (long n : points) {
        SCOPED_TRACE("killed at system call " + std::to_string(n) + " of " + std::to_string(total));
        GameWithPack g;
        const Traced t = run_traced({TEXTURE_IMPORT_CHILD, source, g.game, kSerial}, n);
        if (!t.killed) {
            // This run needed fewer calls than the first: it ran to its end.
            ASSERT_EQ(t.exit_code, 0);
            ASSERT_EQ(g.files(), packs.new_files);
        }

        if (n % 2 == 0) {
            // What the launcher does at start-up, before any game can run.
            EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
            const Files now = g.files();
            if (now == test::old_pack_files()) {
                ++saw_old;
                EXPECT_EQ(g.state(), old_state);
            } else {
                ++saw_new;
                EXPECT_EQ(now, packs.new_files);
                EXPECT_EQ(g.state(), new_state) << "a pack in place is switched on";
            }
            EXPECT_TRUE(g.clean());
            EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
        }
        // The next import settles whatever is left and replaces the pack.
        std::string error;
        ASSERT_TRUE(texture_pack_import(packs.third, g.game, kSerial, {}, error)) << error;
        EXPECT_EQ(g.files(), packs.third_files);
        EXPECT_TRUE(g.clean());
        EXPECT_EQ(g.state(), new_state);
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

#if defined(__x86_64__)
// The first import of a game, killed right before the state file takes its
// new content: the pack is complete, and the settling switches it on (it used
// to stay installed but off).
TEST(TextureImportInterrupted, FirstImportJustBeforeTheStateFileIsRenamed) {
    Packs packs;
    GameWithPack g(false);
    const Traced t = run_traced({TEXTURE_IMPORT_CHILD, packs.folder, g.game, kSerial}, 0, at_rename_of("state.toml.tmp"));
    if (!t.traced) GTEST_SKIP() << "this machine does not let a test trace its child (ptrace)";
    ASSERT_TRUE(t.killed) << "no rename of state.toml.tmp seen";
    EXPECT_EQ(g.state(), g.state_text);
    EXPECT_TRUE(texture_pack_unsettled(g.game, kSerial));
    EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
    Files want = packs.new_files;
    EXPECT_EQ(g.files(), want);
    EXPECT_EQ(g.state(), mod_state_set_hd_textures(g.state_text, true, "1.4.0"));
    EXPECT_TRUE(texture_pack_present(g.game, kSerial));
    EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
}
#endif

#if defined(__x86_64__)
// A power cut finds the old content or the whole new one: every file reaches
// the disk before it is renamed into use, and the folder of the new name
// after it. Seen from outside, in the order of the system calls.
TEST(TextureImportDurability, FlushedBeforeEachRenameAndTheFolderAfter) {
    Packs packs;
    GameWithPack g;
    const std::vector<Step> steps = record_steps({TEXTURE_IMPORT_CHILD, packs.folder, g.game, kSerial});
    if (steps.empty()) GTEST_SKIP() << "this machine does not let a test trace its child (ptrace)";
    std::string seen;
    for (const Step& s : steps) seen += s.call + " " + s.path + "\n";
    SCOPED_TRACE(seen);

    // The staged images, as a whole, before the staging folder becomes the pack.
    const long swap = find_step(steps, "rename", "/replacements.import-tmp");
    ASSERT_GE(swap, 0);
    EXPECT_GE(find_step(steps, "syncfs", "/replacements.import-tmp"), 0);
    EXPECT_LT(find_step(steps, "syncfs", "/replacements.import-tmp"), swap);
    EXPECT_GT(find_step(steps, "fsync", "/SLES-04417", swap), swap) << "the pack folder after the swap";

    // The new config.yaml and the state file, each before its rename.
    for (const char* tmp : {"/config.yaml.new", "/state.toml.tmp"}) {
        const long rename = find_step(steps, "rename", tmp);
        ASSERT_GE(rename, 0) << tmp;
        long flushed = -1;
        for (long i = find_step(steps, "fsync", tmp); i >= 0 && i < rename; i = find_step(steps, "fsync", tmp, i + 1))
            flushed = i;
        EXPECT_GE(flushed, 0) << tmp << " flushed before its rename";
    }
    EXPECT_GT(find_step(steps, "fsync", "/mods", find_step(steps, "rename", "/state.toml.tmp")), 0)
        << "the folder of state.toml after its rename";
    // The journal exists on the disk before the first rename.
    EXPECT_LT(find_step(steps, "fsync", "/kvr-import.journal"), find_step(steps, "rename", ""));
}
#endif

// A removal killed at every one of its system calls: settled, the pack is
// either all there and on, or gone and off; never images without their
// config, never a pack the state file calls off or a state file that names a
// pack that is gone.
TEST(TextureRemovalInterrupted, AtEverySystemCall) {
    const std::string off_state = GameWithPack(false).state_text;
    const std::string on_state = mod_state_set_hd_textures(off_state, true, "1.4.0");
    const Files removed = {{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}};
    const auto installed = [&](GameWithPack& g) { test::write_file(g.game + "mods/state.toml", on_state); };

    long total = 0;
    {
        GameWithPack g;
        installed(g);
        const Traced full = run_traced({TEXTURE_IMPORT_CHILD, "--remove", g.game, kSerial}, 0);
        if (!full.traced) GTEST_SKIP() << "this machine does not let a test trace its child (ptrace)";
        ASSERT_EQ(full.exit_code, 0);
        ASSERT_EQ(g.files(), removed);
        ASSERT_EQ(g.state(), off_state);
        total = full.syscalls;
    }
    ASSERT_GE(total, 20);

    int saw_kept = 0, saw_removed = 0;
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE("killed at system call " + std::to_string(n) + " of " + std::to_string(total));
        GameWithPack g;
        installed(g);
        const Traced t = run_traced({TEXTURE_IMPORT_CHILD, "--remove", g.game, kSerial}, n);
        ASSERT_TRUE(t.killed);
        EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
        const Files now = g.files();
        if (now == test::old_pack_files()) {
            ++saw_kept;
            EXPECT_EQ(g.state(), on_state);
            EXPECT_TRUE(texture_pack_present(g.game, kSerial));
        } else {
            ++saw_removed;
            EXPECT_EQ(now, removed);
            EXPECT_EQ(g.state(), off_state);
            EXPECT_FALSE(texture_pack_present(g.game, kSerial));
        }
        EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
        for (const char* t : {"replacements.remove", "config.yaml.remove"}) EXPECT_FALSE(test::exists(g.pack + "/" + t));
        // And the next removal goes through.
        std::string error;
        ASSERT_TRUE(texture_pack_remove(g.game, kSerial, error)) << error;
        EXPECT_EQ(g.files(), removed);
        EXPECT_EQ(g.state(), off_state);
    }
    EXPECT_GT(saw_kept, 0);
    EXPECT_GT(saw_removed, 0);
}

}  // namespace
}  // namespace kvr
