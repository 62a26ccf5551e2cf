// zip_extract_bench ARCHIVE: lists the archive and extracts every entry into
// memory, as the texture-pack import does; prints the entry count, the bytes
// extracted and the time taken.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<kvr::ZipEntry> entries;
    std::string error;
    if (!kvr::zip_list(argv[1], entries, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::uint64_t total = 0;
    std::vector<std::uint8_t> data;
    for (const kvr::ZipEntry& e : entries) {
        if (!kvr::zip_read(argv[1], e, data, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        total += data.size();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu entries, %llu bytes in %.3f s\n", entries.size(), static_cast<unsigned long long>(total), s);
    return 0;
}
