#include "platform/dialog_end.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kvr {

namespace {

// The name of the dialog helper SDL starts (as a direct child of ours).
constexpr const char* kDialogHelper = "zenity";

// Parent id and command name of a process, from /proc/<pid>/stat.
bool read_stat(const char* pid, long& ppid, std::string& comm) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses,
    // so it ends at the last ')'.
    const char* open = std::strchr(buf, '(');
    const char* close = std::strrchr(buf, ')');
    if (!open || !close || close < open) return false;
    comm.assign(open + 1, close);
    char state = 0;
    return std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2;
}

}  // namespace

int end_dialog_processes() {
    DIR* d = opendir("/proc");
    if (!d) return 0;  // no process table to read (not Linux): nothing ended
    const long self = static_cast<long>(getpid());
    int ended = 0;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        long ppid = 0;
        std::string comm;
        if (!read_stat(e->d_name, ppid, comm) || ppid != self || comm != kDialogHelper) continue;
        // SIGTERM is blocked in the helper (it inherits SDL's signal mask);
        // SIGKILL cannot be. SDL's reader thread then reports a failed dialog.
        if (kill(static_cast<pid_t>(std::atol(e->d_name)), SIGKILL) == 0) ++ended;
    }
    closedir(d);
    return ended;
}

}  // namespace kvr
