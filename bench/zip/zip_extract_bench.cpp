// zip_extract_bench ARCHIVE [--digests]: lists the archive and reads every
// entry into memory through zip_list and zip_read, the way callers that want
// an entry's bytes do; prints the entry count, the bytes read and the time
// the reading took. With --digests it prints instead, for each entry, its
// SHA-256 and its name (without the leading "Pack/replacements/"), in the
// format of `sha256sum`, so that the bytes read can be compared with the
// archive's manifest.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "download/sha256.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [--digests]\n", argv[0]);
        return 2;
    }
    const bool digests = argc > 2 && std::strcmp(argv[2], "--digests") == 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<kvr::ZipEntry> entries;
    std::string error;
    if (!kvr::zip_list(argv[1], entries, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::uint64_t total = 0;
    std::size_t files = 0;
    std::vector<std::uint8_t> data;
    const std::string prefix = "Pack/replacements/";
    for (const kvr::ZipEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') continue;
        if (!kvr::zip_read(argv[1], e, data, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        total += data.size();
        ++files;
        if (digests) {
            const std::string name =
                e.name.compare(0, prefix.size(), prefix) == 0 ? e.name.substr(prefix.size()) : e.name;
            std::printf("%s  %s\n", kvr::sha256_hex(data.data(), data.size()).c_str(), name.c_str());
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!digests)
        std::printf("%zu entries, %llu bytes in %.3f s\n", files, static_cast<unsigned long long>(total), s);
    return 0;
}
