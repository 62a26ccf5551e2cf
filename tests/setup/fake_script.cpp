// A stand-in for a setup script, driven by its arguments, which it carries out
// in order. Used by the runner's tests to produce exactly the output, timing
// and ending they need.
//
//   --print TEXT      TEXT and "\n" on standard output
//   --crlf TEXT       TEXT and "\r\n"
//   --partial TEXT    TEXT without a line end
//   --stderr TEXT     TEXT and "\n" on standard error
//   --umlaut          a log event whose message is a UTF-8 umlaut (arguments
//                     cannot carry UTF-8 on every platform)
//   --result CODE     a result event with that code
//   --pwd             the working folder, one line
//   --env NAME        the variable's value (or "<unset>"), one line
//   --events N        N progress event lines (buffered, as fast as possible)
//   --wait-stdin      read standard input until it ends
//   --close-output    close standard output and standard error, live on
//   --ignore-term     ignore the polite termination signal from now on
//   --sleep MS        sleep
//   --hang            sleep forever
//   --exit CODE       exit with CODE now
//   --hex HEX         the bytes written as hex digits and "\n" (any bytes, on
//                     every platform)
//   --long-line MIB   MIB mebibytes of "x" without a line end, then "\n"
//   --xs N            N times "x" without a line end
//   --endless         "x" without a line end, for ever
//   --spawn "FLAGS"   start a copy of this program with FLAGS (split at
//                     spaces) that shares standard output and standard
//                     error, print "enkel PID" and go on without waiting
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

// Starts this program again with `flags`; its process id, or 0.
long spawn_self(const char* self, const std::string& flags) {
    std::vector<std::string> args{self};
    std::istringstream words(flags);
    for (std::string w; words >> w;) args.push_back(w);
#ifdef _WIN32
    std::wstring line;
    for (const auto& a : args) line += L"\"" + std::wstring(a.begin(), a.end()) + L"\" ";
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(pi.dwProcessId);
#else
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return static_cast<long>(pid);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Line ends exactly as printed: no "\n" to "\r\n" translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--print") {
            std::printf("%s\n", v), ++i;
        } else if (a == "--crlf") {
            std::printf("%s\r\n", v), ++i;
        } else if (a == "--partial") {
            std::printf("%s", v), ++i;
        } else if (a == "--stderr") {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", v), ++i;
            std::fflush(stderr);
        } else if (a == "--umlaut") {
            std::printf("{\"event\":\"log\",\"message\":\"\xC3\xBC\"}\n");
        } else if (a == "--result") {
            std::printf("{\"event\":\"result\",\"ok\":%s,\"code\":%s}\n", std::atoi(v) == 0 ? "true" : "false", v);
            ++i;
        } else if (a == "--pwd") {
            std::printf("%s\n", std::filesystem::current_path().generic_string().c_str());
        } else if (a == "--env") {
            const char* e = std::getenv(v);
            std::printf("%s\n", e ? e : "<unset>"), ++i;
        } else if (a == "--events") {
            static char buf[1 << 16];
            std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
            const long n = std::atol(v);
            for (long k = 0; k < n; ++k)
                std::printf("{\"event\":\"progress\",\"game\":\"kvr1996\",\"phase\":\"compile\",\"done\":%ld,"
                            "\"total\":%ld}\n",
                            k, n);
            ++i;
        } else if (a == "--wait-stdin") {
            std::fflush(stdout);
            char buf[256];
            while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
            }
        } else if (a == "--close-output") {
            std::fclose(stdout);
            std::fclose(stderr);
            // Nothing can be printed any more; only --sleep and --exit make sense after this.
            for (++i; i < argc; ++i) {
                const std::string b = argv[i];
                const char* w = i + 1 < argc ? argv[i + 1] : "0";
                if (b == "--sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(w))), ++i;
                if (b == "--exit") return std::atoi(w);
            }
            return 0;
        } else if (a == "--ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (a == "--sleep") {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(v))), ++i;
        } else if (a == "--hang") {
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        } else if (a == "--hex") {
            for (const char* h = v; h[0] != '\0' && h[1] != '\0'; h += 2) {
                const char pair[3] = {h[0], h[1], '\0'};
                std::putchar(static_cast<int>(std::strtoul(pair, nullptr, 16)));
            }
            std::putchar('\n');
            ++i;
        } else if (a == "--long-line" || a == "--endless") {
            static char xs[1 << 16];
            std::memset(xs, 'x', sizeof xs);
            const long blocks = a == "--endless" ? -1 : std::atol(v) * 16;
            for (long k = 0; blocks < 0 || k < blocks; ++k)
                if (std::fwrite(xs, 1, sizeof xs, stdout) != sizeof xs) return 98;
            std::putchar('\n');
            if (a == "--long-line") ++i;
        } else if (a == "--xs") {
            for (long k = std::atol(v); k > 0; --k) std::putchar('x');
            ++i;
        } else if (a == "--spawn") {
            std::printf("enkel %ld\n", spawn_self(argv[0], v));
            ++i;
        } else if (a == "--exit") {
            std::fflush(stdout);
            return std::atoi(v);
        } else {
            std::fprintf(stderr, "fake_script: unknown argument %s\n", a.c_str());
            return 99;
        }
        std::fflush(stdout);
    }
    return 0;
}
