#pragma once
// A copy of examples/demo-project without play/, .tools/ and build trees,
// and the demo disc images, for tests that run the wizard for real.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr::test {

inline void copy_demo_project(const std::string& to) {
    namespace fs = std::filesystem;
    const fs::path from = fs_path(std::string(KVR_SOURCE_DIR) + "/examples/demo-project");
    std::error_code ec;
    fs::create_directories(fs_path(to), ec);
    for (const auto& e : fs::directory_iterator(from, ec)) {
        const std::string name = path_utf8(e.path().filename());
        if (name == "play" || name == ".tools") continue;
        fs::copy(e.path(), fs_path(to) / e.path().filename(), fs::copy_options::recursive, ec);
    }
    for (const char* id : {"kvr1996", "kvr2000"})
        for (const char* tree : {"build-release", "build-dev"})
            fs::remove_all(fs_path(to + "/games/" + id + "/" + tree), ec);
}

/// The demo images (scripts/make_demo_discs.py) in `dir`; false when python3 cannot make them.
inline bool make_demo_discs(const std::string& dir) {
    return run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py", dir}).exit_code == 0;
}

}  // namespace kvr::test
