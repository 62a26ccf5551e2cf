// Feeds arbitrary bytes to the ZIP reader the way callers use it: the bytes
// become a file, which is listed (ZIP64 records and extra fields included),
// and every listed entry is extracted both ways, into memory and streamed;
// both must agree.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/zip_reader.h"

namespace {

std::string scratch_path() {
    const char* dir = std::getenv("KVR_FUZZ_SCRATCH");
    std::string base = dir ? dir : "/tmp";
    return base + "/kvr-zip-fuzz-" + std::to_string(::getpid()) + ".zip";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    std::vector<kvr::ZipEntry> entries;
    std::string error;
    if (!kvr::zip_list(path, entries, error)) {
        if (error.empty()) std::abort();  // every failure carries a message
        return 0;
    }
    for (const kvr::ZipEntry& e : entries) {
        std::vector<std::uint8_t> out;
        std::string read_error;
        const bool read = kvr::zip_read(path, e, out, read_error);
        if (read) {
            if (out.size() != e.uncompressed_size) std::abort();
            if (kvr::zip_crc32(out.data(), out.size()) != e.crc32) std::abort();
        } else if (read_error.rfind("Eintrag " + e.name + ": ", 0) != 0) {
            std::abort();
        }

        // The stream stops itself after a few MiB (a bomb would only cost
        // time here); up to there its pieces must match what zip_read gave.
        constexpr std::uint64_t kEnough = 4u << 20;
        std::uint64_t streamed = 0;
        bool differs = false;
        std::string stream_error;
        const bool ok = kvr::zip_stream(path, e, [&](const std::uint8_t* p, std::size_t n) {
            if (n == 0 || n > kvr::kZipPiece) std::abort();
            if (read && (streamed + n > out.size() || std::memcmp(out.data() + streamed, p, n) != 0)) differs = true;
            streamed += n;
            return streamed < kEnough;
        }, stream_error);
        if (differs) std::abort();
        if (ok) {
            if (streamed != e.uncompressed_size) std::abort();
        } else if (streamed < kEnough && stream_error.rfind("Eintrag " + e.name + ": ", 0) != 0) {
            std::abort();
        }
        // What zip_read takes in whole, the stream takes too.
        if (read && !ok && streamed < kEnough) std::abort();
    }
    return 0;
}
