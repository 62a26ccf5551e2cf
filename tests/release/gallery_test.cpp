// scripts/gallery.sh with the launcher of this build: every screen it takes
// must be a real picture of the window, no two alike, and it must take
// exactly the screens whose pictures the README shows from docs/gallery/.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

std::set<std::string> pictures_in(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fs_path(dir), ec))
        if (e.path().extension() == ".png") names.insert(path_utf8(e.path().filename()));
    return names;
}

TEST(Gallery, EveryScreenIsARealPictureUnlikeTheOthersAndTheCommittedSetMatches) {
    if (test::run_process({"xdotool", "version"}).exit_code < 0 || test::run_process({"Xvfb", "-help"}).exit_code < 0)
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap.sh installs them)";
    test::TempDir tmp;
    const std::string out = tmp / "gallery";
    const test::ProcessResult r = test::run_process(
        {"bash", std::string(KVR_SOURCE_DIR) + "/scripts/gallery.sh", out}, {{"KVR_LAUNCHER", KVR_LAUNCHER_EXE}});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::set<std::string> taken = pictures_in(out);
    EXPECT_EQ(taken, pictures_in(std::string(KVR_SOURCE_DIR) + "/docs/gallery"))
        << "run scripts/gallery.sh and commit docs/gallery/";
    const std::vector<std::string> names(taken.begin(), taken.end());
    for (const std::string& name : names) {
        const test::PngInfo info = test::read_png(out + "/" + name);
        ASSERT_TRUE(info.ok) << name;
        EXPECT_EQ(info.width, 960) << name;
        EXPECT_EQ(info.height, 600) << name;
        EXPECT_FALSE(info.flat) << name;
    }
    // Two screens that look alike mean one of them did not open (a wizard
    // page refused, a click missed its popup).
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_GT(test::png_difference(out + "/" + names[i], out + "/" + names[j]), 0.005)
                << names[i] << " and " << names[j] << " show the same screen";
}

}  // namespace
}  // namespace kvr
