// Helper program of the interruption test: stops itself once (so that the
// tracing test knows where the work begins), then runs one texture pack
// import or removal and reports the outcome through its exit code. The
// import writes with four workers whatever the machine's core count, so that
// the kills meet running workers on any machine.
//   texture_import_child SOURCE GAME_DIR SERIAL
//   texture_import_child --remove GAME_DIR SERIAL
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "mods/texture_pack_import.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: texture_import_child SOURCE|--remove GAME_DIR SERIAL\n");
        return 2;
    }
    std::raise(SIGSTOP);
    std::string error;
    std::uint64_t images = 0;
    kvr::TextureImportControl control;
    control.workers = 4;
    const bool ok = std::strcmp(argv[1], "--remove") == 0
                        ? kvr::texture_pack_remove(argv[2], argv[3], error)
                        : kvr::texture_pack_import(argv[1], argv[2], argv[3], {}, error, &images, control);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok ? 0 : 1;
}
