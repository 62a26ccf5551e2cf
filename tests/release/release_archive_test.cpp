// The Linux release archive as a user gets it: made by cpack (the ctest
// fixture release.package), unpacked into a copy of the demo project with
// scripts/unpack-release.sh, and started from there without --project-root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/display.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

const std::string kArchive = std::string(KVR_RELEASE_DIR) + "/kvr-collection-" + KVR_RELEASE_VERSION +
                             "-linux-x86_64.tar.gz";

std::string unpack(const test::TempDir& tmp) {
    const std::string project = tmp / "Kalvaro Collection";  // a space, as in many users' folders
    const test::ProcessResult r =
        test::run_process({"bash", std::string(KVR_SOURCE_DIR) + "/scripts/unpack-release.sh", kArchive, project});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return project;
}

// Starts `args` and returns the decoded screenshot `png` (ok is false when
// none came within a minute); the launcher is ended afterwards.
test::PngInfo shot(std::vector<std::string> args, const std::string& png, const std::string& cwd, std::string& log) {
    args.insert(args.end(), {"--shot", png});
    test::ChildProcess launcher;
    if (!launcher.start(args, {}, cwd)) {
        log = launcher.err();
        return {};
    }
    test::PngInfo info;
    if (launcher.wait_for_err("Screenshot", 60'000)) info = test::read_png(png);
    launcher.terminate(10'000);
    log = launcher.err();
    return info;
}

TEST(ReleaseArchive, HoldsTheLauncherItsFontsTheLicencesAndTheReadme) {
    test::TempDir tmp;
    const std::string project = unpack(tmp);
    for (const char* file : {"kvr-collection", "LIESMICH.txt", "fonts/LatoLatin-Regular.ttf", "fonts/LatoLatin-Bold.ttf",
                             "licenses/SDL3.txt", "licenses/Dear-ImGui.txt", "licenses/nlohmann-json.txt",
                             "licenses/stb.txt", "licenses/Lato-OFL.txt", "licenses/zlib.txt", "licenses/curl.txt"})
        EXPECT_GT(test::read_file(project + "/" + file).size(), 100u) << file;
    // Nothing of a demo run in the source tree comes along.
    EXPECT_TRUE(test::read_file(project + "/play/setup.log").empty());
}

// The README and LIESMICH.txt name the shared libraries a stock Debian 12
// needs; a new one linked in must be added there (and here).
TEST(ReleaseArchive, LinksOnlyTheListedSystemLibraries) {
    test::TempDir tmp;
    const std::string project = unpack(tmp);
    const test::ProcessResult r = test::run_process({"objdump", "-p", project + "/kvr-collection"});
    if (r.exit_code < 0) GTEST_SKIP() << "objdump missing (package binutils)";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::set<std::string> listed = {"libc.so.6",        "libm.so.6",  "libstdc++.so.6", "libgcc_s.so.1",
                                          "libz.so.1",        "libOpenGL.so.0"};
    std::istringstream lines(r.out);
    std::string line;
    int needed = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, lib;
        if (!(words >> key >> lib) || key != "NEEDED") continue;
        ++needed;
        EXPECT_TRUE(listed.count(lib)) << lib << " is not among the runtime libraries the README lists";
    }
    EXPECT_GT(needed, 0) << r.out;
}

// Started from the project folder it was unpacked into, the launcher finds
// the project (the setup wizard opens: nothing is built) and its own fonts:
// its picture is the one the build tree's launcher draws of the same folder.
TEST(ReleaseArchive, StartsFromTheProjectFolderWithItsFonts) {
    REQUIRE_DISPLAY();
    test::TempDir tmp;
    const std::string project = unpack(tmp);
    std::string log;
    const test::PngInfo unpacked = shot({project + "/kvr-collection"}, tmp / "unpacked.png", tmp.path(), log);
    ASSERT_TRUE(unpacked.ok) << log;
    EXPECT_EQ(unpacked.width, 960);
    EXPECT_EQ(unpacked.height, 600);
    EXPECT_FALSE(unpacked.flat);
    EXPECT_NE(log.find("Startseite: Assistent"), std::string::npos) << log;

    std::string built_log;
    const test::PngInfo built =
        shot({KVR_LAUNCHER_EXE, "--project-root", project}, tmp / "built.png", tmp.path(), built_log);
    ASSERT_TRUE(built.ok) << built_log;
    EXPECT_LT(test::png_difference(tmp / "unpacked.png", tmp / "built.png"), 0.01)
        << "the unpacked launcher draws differently: are its fonts missing?";
}

}  // namespace
}  // namespace kvr
