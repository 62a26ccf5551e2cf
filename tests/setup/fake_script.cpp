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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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
