#pragma once
// The reference project as the Android wizard finds it after the PC setup:
// a clean copy of examples/demo-project with both games built by the real
// launcher's --setup from the demo disc images, and a stand-in adb on PATH
// (tests/wizard/android_fake_adb.py; no phone can be attached here).
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr::test {

using Env = std::vector<std::pair<std::string, std::string>>;

class ReferenceProject {
public:
    ReferenceProject() : root(dir_ / "Demo Projekt"), discs(dir_ / "discs"), bin(dir_ / "bin") {}

    /// Copies the project and builds the games; false (reported to the test) on failure.
    bool prepare() {
        const auto made = run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py", discs});
        if (made.exit_code != 0) {
            ADD_FAILURE() << made.err;
            return false;
        }
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy(fs_path(std::string(KVR_SOURCE_DIR) + "/examples/demo-project"), fs_path(root),
                 fs::copy_options::recursive, ec);
        for (const char* leftover : {"play", ".tools", "android/app/jni"})
            fs::remove_all(fs_path(root + "/" + leftover), ec);
        for (const char* id : {"kvr1996", "kvr2000"})
            for (const char* b : {"build-release", "build-dev", "build-release-android-arm64"})
                fs::remove_all(fs_path(root + "/games/" + id + "/" + b), ec);

        write_file(bin + "/adb", "#!/usr/bin/env python3\n" + read_file(std::string(KVR_SOURCE_DIR) +
                                                                         "/tests/wizard/android_fake_adb.py"));
        make_executable(bin + "/adb");

        const auto setup = run_process({KVR_LAUNCHER_EXE, "--setup", "--allow-download", "--project-root", root,
                                        "--kvr1996", discs + "/kvr1996.cue", "--kvr2000", discs + "/kvr2000.iso"},
                                       {{"KVR_DEMO_BUILD_SECONDS", "0"}});
        if (setup.exit_code != 0) {
            ADD_FAILURE() << setup.out << setup.err;
            return false;
        }
        return true;
    }

    /// The environment of the Android runs: the stand-in adb first on PATH
    /// with these devices, its call log, the demo build at full speed, and
    /// no SDK of the machine.
    Env env(const std::string& devices) const {
        const char* path = SDL_getenv("PATH");
        return {{"PATH", bin + ":" + (path ? path : "")},
                {"KVR_FAKE_ADB_DEVICES", devices},
                {"KVR_FAKE_ADB_LOG", adb_log()},
                {"KVR_DEMO_BUILD_SECONDS", "0"},
                {"ANDROID_HOME", ""},
                {"ANDROID_SDK_ROOT", ""}};
    }
    /// The same, for this process and the children it starts.
    void apply_env(const std::string& devices) const {
        for (const auto& [name, value] : env(devices)) SDL_setenv_unsafe(name.c_str(), value.c_str(), 1);
    }

    std::string adb_log() const { return dir_ / "adb-calls.log"; }
    std::string apk() const { return root + "/play/android/KVR-Collection.apk"; }

    /// Entry names of the APK, each read back through the project's ZIP reader (CRC checked).
    std::vector<std::string> apk_entries() const {
        std::vector<ZipEntry> entries;
        std::string error;
        std::vector<std::string> names;
        if (!zip_list(apk(), entries, error)) {
            ADD_FAILURE() << error;
            return names;
        }
        for (const auto& e : entries) {
            std::vector<std::uint8_t> data;
            if (!zip_read(apk(), e, data, error)) ADD_FAILURE() << error;
            names.push_back(e.name);
        }
        return names;
    }

private:
    TempDir dir_;

public:
    const std::string root;   // the project, with a space in its name as user folders have
    const std::string discs;  // the demo disc images
    const std::string bin;    // holds the stand-in adb
};

}  // namespace kvr::test
