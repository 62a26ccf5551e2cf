// sha256_file_bench FILE [portable|vector|cpusha]: prints the digest and the
// time of one sha256_file call, or of one engine on the whole file in memory.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "download/sha256.h"

// Hashes a file in one of two ways and prints the digest with the time. Without an engine name it
// times sha256_file, reading included; with one it loads the whole file first and times the
// hashing alone, so the two times do not measure the same work.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [portable]\n", argv[0]);
        return 2;
    }
    std::string digest;
    const auto start = std::chrono::steady_clock::now();
    if (argc > 2) {
        // Only cpusha and vector are matched; other words select Portable.
        const kvr::Sha256Engine engine = std::strcmp(argv[2], "cpusha") == 0   ? kvr::Sha256Engine::CpuSha
                                         : std::strcmp(argv[2], "vector") == 0 ? kvr::Sha256Engine::Vector
                                                                               : kvr::Sha256Engine::Portable;
        // Tested before the file is loaded; an engine this CPU lacks ends the run with exit code
        // 0.
        if (!kvr::sha256_engine_available(engine)) {
            std::printf("engine %s: not available on this CPU\n", argv[2]);
            return 0;
        }
        std::ifstream in(argv[1], std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto hash_start = std::chrono::steady_clock::now();
        digest = kvr::sha256_hex_with(engine, bytes.data(), bytes.size());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - hash_start).count();
        std::printf("%s  %s engine, in memory: %.3f s, %.0f MB/s\n", digest.c_str(), argv[2], s,
                    static_cast<double>(bytes.size()) / s / 1e6);
        return 0;
    }
    digest = kvr::sha256_file(argv[1]);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Even a file of zero bytes has a SHA-256 digest, so an empty string can stand for failure.
    if (digest.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Tells what the CPU offers, not which engine sha256_file used.
    const bool cpu_sha = kvr::sha256_engine_available(kvr::Sha256Engine::CpuSha);
    std::printf("%s  %.3f s (cpu sha: %s)\n", digest.c_str(), s, cpu_sha ? "yes" : "no");
    return 0;
}
