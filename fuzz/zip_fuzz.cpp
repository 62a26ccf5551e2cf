// Feeds arbitrary bytes to the ZIP reader the way callers use it: the bytes
// become a file, which is listed, and every listed entry is extracted.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
        if (kvr::zip_read(path, e, out, read_error)) {
            if (out.size() != e.uncompressed_size) std::abort();
            if (kvr::zip_crc32(out.data(), out.size()) != e.crc32) std::abort();
        } else if (read_error.rfind("Eintrag " + e.name + ": ", 0) != 0) {
            std::abort();
        }
    }
    return 0;
}
