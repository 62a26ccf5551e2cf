// Test helper: owns a process group the way the launcher does and waits to be
// killed. Starts FAKE_SCRIPT --spawn --hang --print bereit --hang in a group,
// passes the script's output on and prints "owner PID" first.
//   kvr_group_owner.exe FAKE_SCRIPT
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/process_group.h"

int main(int argc, char** argv) {
    if (argc < 2) return 125;
    std::printf("owner %lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    kvr::GroupSpawn s;
    s.args = {argv[1], "--spawn", "--hang", "--print", "bereit", "--hang"};
    std::string error;
    kvr::ProcessGroup* g = kvr::group_spawn(s, error);
    if (g == nullptr) {
        std::printf("%s\n", error.c_str());
        return 124;
    }
    char buf[4096];
    for (;;) {
        std::size_t n = 0;
        const kvr::GroupRead r = kvr::group_read(g, buf, sizeof buf, n);
        if (r == kvr::GroupRead::End) break;
        if (r == kvr::GroupRead::Data) {
            std::fwrite(buf, 1, n, stdout);
            std::fflush(stdout);
        } else {
            kvr::group_wait_output(g, 10);
        }
    }
    Sleep(INFINITE);
}
