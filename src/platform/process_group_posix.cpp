// posix_spawn into a process group of its own (the child's id is the group's
// id). The direct child is looked at with waitid(WNOWAIT) and reaped only in
// group_finish, after the rest of the group was killed: until then the child
// keeps the group's id reserved, so no signal ever reaches a process that
// merely inherited a reused id.
#include "platform/process_group.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kvr {

struct ProcessGroup {
    pid_t pid = -1;         // the direct child, and the group's id
    int out = -1;           // read end of the output pipe (non-blocking); the reader's
    int in = -1;            // write end of the input pipe; the owner's
    int slot = -1;          // index in the interrupt table, -1 for none
    std::mutex mutex;       // signals against the release of the child
    bool finished = false;  // guarded by mutex: reaped, never signalled again
    int status = -1;        // guarded by mutex, valid once finished
};

namespace {

// Groups that a terminal interrupt is passed on to. Read by a signal
// handler, so plain lock-free atomics and no allocation.
constexpr int kInterruptSlots = 16;
std::atomic<pid_t> g_groups[kInterruptSlots];

int take_slot(pid_t pid) {
    for (int i = 0; i < kInterruptSlots; ++i) {
        pid_t free = 0;
        if (g_groups[i].compare_exchange_strong(free, pid)) return i;
    }
    return -1;  // more groups than slots: that one is not passed interrupts
}

void pass_on(int sig) {
    for (auto& g : g_groups) {
        const pid_t pid = g.load();
        if (pid > 0) ::kill(-pid, sig);
    }
    // SA_RESETHAND restored the default action; the raised signal is
    // delivered once the handler returns and ends this process as it would
    // have without the handler.
    ::raise(sig);
}

// To the group, and to the child itself should it have left the group
// (a script that made a session of its own).
void signal_all(pid_t pid, int sig) {
    ::kill(-pid, sig);
    if (::getpgid(pid) != pid) ::kill(pid, sig);
}

int decode(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
}

int decode_wait(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return -WTERMSIG(st);
    return -1;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool overridden(std::string_view entry, const GroupSpawn& s) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& [k, v] : s.env)
        if (name == k) return true;
    return false;
}

// The child's side of the pipes and everything that spawns it. False with
// the reason in `error`; `pid` set on success.
bool spawn(const GroupSpawn& s, int child_in, int child_out, pid_t& pid, std::string& error) {
    std::vector<char*> argv;
    for (const auto& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e)
        if (!overridden(*e, s)) env_text.emplace_back(*e);
    for (const auto& [k, v] : s.env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&fa); rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        posix_spawn_file_actions_destroy(&fa);
        error = std::strerror(rc);
        return false;
    }
    int rc = child_in >= 0 ? posix_spawn_file_actions_adddup2(&fa, child_in, STDIN_FILENO)
                           : posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, child_out, STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, child_out, STDERR_FILENO);
    // Descriptors this process opened without close-on-exec (a log stream,
    // a socket) are no business of the script.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
    if (rc == 0 && !s.working_dir.empty()) rc = posix_spawn_file_actions_addchdir_np(&fa, s.working_dir.c_str());

    // A group of its own, with a clean signal mask and the default action
    // for the signals a parent may have ignored or that ends a script.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    return true;
}

}  // namespace

ProcessGroup* group_spawn(const GroupSpawn& s, std::string& error) {
    if (s.args.empty()) {
        error = std::strerror(EINVAL);
        return nullptr;
    }
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || (s.stdin_pipe && ::pipe2(in, O_CLOEXEC) != 0)) {
        error = std::strerror(errno);
        close_fd(out[0]);
        close_fd(out[1]);
        return nullptr;
    }
    pid_t pid = -1;
    const bool ok = spawn(s, in[0], out[1], pid, error);
    close_fd(in[0]);
    close_fd(out[1]);
    if (!ok) {
        close_fd(in[1]);
        close_fd(out[0]);
        return nullptr;
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    auto* g = new ProcessGroup;
    g->pid = pid;
    g->out = out[0];
    g->in = in[1];
    g->slot = take_slot(pid);
    return g;
}

GroupRead group_read(ProcessGroup* g, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (g->out < 0) return GroupRead::End;
    const ssize_t n = ::read(g->out, buffer, size);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return GroupRead::Data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return GroupRead::Idle;
    return GroupRead::End;
}

void group_wait_output(ProcessGroup* g, int timeout_ms) {
    if (g->out < 0) return;
    pollfd p{};
    p.fd = g->out;
    p.events = POLLIN;
    // Readable, hang-up and error all end the wait; an interrupted poll just
    // returns early and the caller reads again.
    (void)::poll(&p, 1, timeout_ms);
}

bool group_exited(ProcessGroup* g, int& code) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->finished) {
        code = g->status;
        return true;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(g->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != ECHILD) return false;
        // Reaped by someone else (a stray waitpid(-1) elsewhere in the
        // process): the code is lost, and the id may already be another
        // process's, so nothing is signalled from now on.
        if (g->slot >= 0) g_groups[g->slot].store(0);
        g->finished = true;
        g->status = -1;
        code = -1;
        return true;
    }
    if (info.si_pid != g->pid) return false;
    code = decode(info);
    return true;
}

void group_signal(ProcessGroup* g, bool force) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (!g->finished) signal_all(g->pid, force ? SIGKILL : SIGTERM);
}

void group_close_input(ProcessGroup* g) { close_fd(g->in); }

int group_finish(ProcessGroup* g) {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->finished) return g->status;
    if (g->slot >= 0) g_groups[g->slot].store(0);
    // Helpers the script left behind, and the script itself if it still runs.
    signal_all(g->pid, SIGKILL);
    int st = 0;
    pid_t r = -1;
    do {
        r = ::waitpid(g->pid, &st, 0);
    } while (r < 0 && errno == EINTR);
    g->status = r == g->pid ? decode_wait(st) : -1;
    g->finished = true;
    close_fd(g->out);
    return g->status;
}

void group_free(ProcessGroup* g) {
    if (g == nullptr) return;
    group_finish(g);
    close_fd(g->in);
    close_fd(g->out);
    delete g;
}

void groups_follow_interrupts() {
    struct sigaction sa {};
    sa.sa_handler = pass_on;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace kvr
