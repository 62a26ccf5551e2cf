// Texture pack import benchmark program.
//   texture_import_bench gen DIR COUNT BYTES   writes a pack folder DIR/Pack/replacements/NN/img_NNNNN.png
//   texture_import_bench import SOURCE GAME_DIR  imports SOURCE (ZIP or folder) into GAME_DIR and
//                                                prints "seconds=.. images=.. maxrss_kb=.."
// run.sh compares the import with bsdtar and cp -r on the same data.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mods/texture_pack_import.h"

namespace {

int gen(const std::string& dir, long count, long bytes) {
    std::mt19937_64 rng(42);
    std::vector<char> data(static_cast<std::size_t>(bytes));
    for (long i = 0; i < count; ++i) {
        // Mostly random bytes with some runs, so that deflate has a little to do.
        for (std::size_t k = 0; k < data.size(); k += 8) {
            const std::uint64_t v = rng();
            for (std::size_t b = 0; b < 8 && k + b < data.size(); ++b)
                data[k + b] = (k / 512) % 4 == 0 ? 'a' : static_cast<char>(v >> (8 * b));
        }
        char rel[96];
        std::snprintf(rel, sizeof rel, "Pack/replacements/%02ld/img_%05ld.png", i % 20, i);
        const std::filesystem::path p = std::filesystem::path(dir) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    return 0;
}

int import(const std::string& source, const std::string& game_dir) {
    std::string error;
    std::uint64_t images = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = kvr::texture_pack_import(source, game_dir, "SLES-04417", {}, error, &images);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    if (!ok) {
        std::fprintf(stderr, "import failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("seconds=%.3f images=%llu maxrss_kb=%ld\n", s, static_cast<unsigned long long>(images), ru.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gen" && argc == 5) return gen(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (mode == "import" && argc == 4) return import(argv[2], argv[3]);
    std::fprintf(stderr, "usage: texture_import_bench gen DIR COUNT BYTES | import SOURCE GAME_DIR\n");
    return 2;
}
