// The texture row on the real home screen under Xvfb: the launcher is started
// on a project folder with one built game, once with an own texture pack
// installed and once without, and its screenshots must differ (the row reads
// "Texturen: eigenes Paket" and enables "Entfernen" only with the pack).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "collection/game_catalogue.h"
#include "platform/paths.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Screenshot of the home screen of a project whose first game is built.
test::PngInfo home_shot(const test::TempDir& tmp, bool with_pack, std::string& png, std::string& log) {
    const std::string root = tmp / (with_pack ? "with" : "without");
    const std::string game = root + "/play/games/" + kGames[0].id + "/";
    test::write_file(root + "/tools/build_all.py", "# project marker\n");
    test::write_file(game + kGames[0].slug + kExeSuffix, "#!/bin/sh\n");
    test::make_executable(game + kGames[0].slug + kExeSuffix);
    test::write_file(game + "mods/texture-packs/SLES-04417/dumps/d.png", "dump");
    if (with_pack) test::write_file(game + "mods/texture-packs/SLES-04417/replacements/a.png", "A");

    png = root + "/home.png";
    test::ChildProcess launcher;
    if (!launcher.start({KVR_LAUNCHER_EXE, "--project-root", root, "--shot", png}, {}, root)) return {};
    // The file may still be being written when it first shows up; the log
    // line is no help on Windows, where a window program's log goes elsewhere.
    test::PngInfo info;
    if (launcher.wait_for_file(png, 60'000)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(info = test::read_png(png)).ok && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    launcher.terminate(5'000);
    log = launcher.err();
    return info;
}

TEST(TexturePanelGui, OwnPackChangesTheCardsTextureRow) {
    if (!have_display()) GTEST_SKIP() << "no X display (the test command starts Xvfb)";
    test::TempDir tmp;
    std::string with_png, without_png, with_log, without_log;
    const test::PngInfo with = home_shot(tmp, true, with_png, with_log);
    const test::PngInfo without = home_shot(tmp, false, without_png, without_log);
    ASSERT_TRUE(with.ok) << with_log;
    ASSERT_TRUE(without.ok) << without_log;
    EXPECT_FALSE(with.flat);
    const double diff = test::png_difference(with_png, without_png);
    EXPECT_GT(diff, 0.0) << "the pack does not show on the card";
    EXPECT_LT(diff, 0.05) << "only the texture row should change";
    // The start-up refresh only reads the pack folder.
    EXPECT_TRUE(test::read_file(tmp / "with/play/games/kvr1996/mods/texture-packs/SLES-04417/replacements/a.png") ==
                "A");
}

}  // namespace
}  // namespace kvr
