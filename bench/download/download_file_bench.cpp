// Fetches one URL with download_file into a fresh file, the way `curl -o`
// does as a whole program; bench/download/run_bench.sh times both from
// outside. Prints the seconds of the call itself and the throughput.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "download/setup_download.h"
#include "platform/paths.h"

// Times a single download: DEST is removed first, the progress callback keeps the byte count, and
// success prints one line of three numbers. A failed download exits with 1, wrong usage with 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL DEST\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string dest = argv[2];
    std::error_code ec;
    // The error_code overload does not throw, so a DEST that does not exist yet is no failure.
    std::filesystem::remove(kvr::fs_path(dest), ec);

    std::uint64_t bytes = 0;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = kvr::download_file(url, dest,
                                       [&](std::uint64_t done, std::uint64_t) {
                                           // Assigned, not added: the last report stands as the
                                           // total.
                                           bytes = done;
                                           return true;
                                       },
                                       error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "download failed: %s\n", error.c_str());
        return 1;
    }
    // 50,000,000 bytes in 0.5 s print as 0.500000 50000000 100.0.
    std::printf("%.6f %llu %.1f\n", seconds, static_cast<unsigned long long>(bytes), bytes / seconds / 1e6);
    return 0;
}
