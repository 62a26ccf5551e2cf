// The real launcher window under Xvfb: scan log lines, the start-page line,
// screenshots, fonts next to the executable, --hidden and a clean SIGTERM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "collection/game_catalogue.h"
#include "platform/paths.h"
#include "support/display.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

using namespace kvr;
using kvr::test::ChildProcess;
using kvr::test::TempDir;

namespace {

constexpr int kStartTimeoutMs = 120'000;  // only catches hangs

// A project folder (it holds tools/build_all.py) with the given games built.
std::string make_project(const TempDir& t, std::initializer_list<int> built) {
    // The numbers in `built` are indexes into kGames and must lie within it. An empty list leaves
    // the marker alone, the state the launcher logs as "nicht gebaut".
    const std::string root = t / "project";
    kvr::test::write_file(root + "/tools/build_all.py", "# project marker\n");
    for (int i : built) {
        const auto& g = kGames[static_cast<size_t>(i)];
        const std::string exe = root + "/play/games/" + g.id + "/" + g.slug + kExeSuffix;
        kvr::test::write_file(exe, "#!/bin/sh\nexit 0\n");
        kvr::test::make_executable(exe);
    }
    return root;
}

// What one launcher run left behind. If the process cannot be started, exit_code keeps -2 and png
// its default, so a check for exit code 0 fails and prints the log.
struct Shot {
    int exit_code = -2;
    std::string log;
    kvr::test::PngInfo png;
};

// Starts `exe` with `args` + --shot, waits for the picture, then ends the
// launcher with SIGTERM as a desktop session would.
Shot run_shot(const std::string& exe, const std::string& png, std::vector<std::string> args) {
    Shot s;
    ChildProcess p;
    args.insert(args.begin(), exe);
    args.push_back("--shot");
    args.push_back(png);
    if (!p.start(args)) {
        s.log = p.err();
        return s;
    }
    // The text stops before the path and the outcome, so a line ending in "ok" and one ending in
    // "FEHLER" both end the wait. After a timeout the launcher is still terminated, and the
    // caller's checks on log and png fail instead.
    p.wait_for_err("kvr-collection: Screenshot", kStartTimeoutMs);
    s.exit_code = p.terminate(kStartTimeoutMs);
    s.log = p.err();
    s.png = kvr::test::read_png(png);
    return s;
}

// A copy of the launcher in its own folder, with only the named font files beside it.
std::string launcher_copy(const TempDir& t, std::initializer_list<const char*> fonts) {
    namespace fs = std::filesystem;
    const fs::path src = fs_path(KVR_LAUNCHER_EXE);
    const std::string dir = t / "bin";
    // With an error_code these calls do not throw; an executable that was not copied shows up when
    // run_shot cannot start it. copy_file refuses an existing target, so each call needs a fresh
    // TempDir.
    std::error_code ec;
    fs::create_directories(fs_path(dir + "/fonts"), ec);
    const std::string exe = dir + "/" + path_utf8(src.filename());
    fs::copy_file(src, fs_path(exe), ec);
    for (const char* f : fonts) fs::copy_file(src.parent_path() / "fonts" / f, fs_path(dir + "/fonts/" + f), ec);
    return exe;
}

}  // namespace

TEST(LauncherWindow, NoGameBuilt) {
    REQUIRE_DISPLAY();
    TempDir t;
    const std::string root = make_project(t, {});
    Shot s = run_shot(KVR_LAUNCHER_EXE, t / "shot.png", {"--project-root", root});
    EXPECT_NE(s.log.find("kvr-collection: kvr1996 nicht gebaut"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("kvr-collection: kvr2000 nicht gebaut"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("kvr-collection: Screenshot " + t / "shot.png" + " ok"), std::string::npos) << s.log;
    ASSERT_TRUE(s.png.ok);
    // 960 x 600 is the initial size at scale 1, so this check relies on a display with that scale
    // and enough room.
    EXPECT_EQ(s.png.width, 960);
    EXPECT_EQ(s.png.height, 600);
    EXPECT_FALSE(s.png.flat);
    EXPECT_EQ(s.exit_code, 0) << s.log;
}

TEST(LauncherWindow, BuiltGamesAreLoggedWithTheStartPageLine) {
    REQUIRE_DISPLAY();
    struct Case {
        std::initializer_list<int> built;
        const char* start_line;
    };
    // The line end is part of the expected text: without it, "1 Spiel" would also be found in "1
    // Spiele" and a wrong count could pass.
    for (const Case& c : {Case{{0}, "kvr-collection: Startseite: 1 Spiel\n"},
                          Case{{0, 1}, "kvr-collection: Startseite: 2 Spiele\n"}}) {
        TempDir t;
        const std::string root = make_project(t, c.built);
        Shot s = run_shot(KVR_LAUNCHER_EXE, t / "shot.png", {"--project-root", root});
        const std::string exe = path_utf8(fs_path(root)) + "/play/games/kvr1996/Kalvaro" + kExeSuffix;
        EXPECT_NE(s.log.find("kvr-collection: kvr1996 "), std::string::npos) << s.log;
        // The check above would also match "kvr1996 nicht gebaut"; the path shows that the game
        // was found. It starts at /play, so the way the launcher writes the root folder does not
        // matter.
        EXPECT_NE(s.log.find("/play/games/kvr1996/Kalvaro"), std::string::npos) << s.log;
        EXPECT_NE(s.log.find(c.start_line), std::string::npos) << s.log;
        EXPECT_TRUE(s.png.ok && !s.png.flat);
        EXPECT_EQ(s.exit_code, 0) << s.log;
    }
}

TEST(LauncherWindow, FontFallbacksStillDraw) {
    REQUIRE_DISPLAY();
    TempDir normal_dir, none_dir, bold_dir;
    const std::string root = make_project(normal_dir, {});
    Shot normal = run_shot(KVR_LAUNCHER_EXE, normal_dir / "a.png", {"--project-root", root});
    // All three runs share one project root, so the home screen has the same content and a
    // difference in pixels comes from the fonts. Each copy gets its own folder because its font
    // files differ.
    Shot none = run_shot(launcher_copy(none_dir, {}), none_dir / "b.png", {"--project-root", root});
    Shot bold = run_shot(launcher_copy(bold_dir, {"LatoLatin-Bold.ttf"}), bold_dir / "c.png", {"--project-root", root});
    for (const Shot* s : {&normal, &none, &bold}) {
        EXPECT_EQ(s->exit_code, 0) << s->log;
        // This ends the test at once, since png_difference below needs all three pictures.
        ASSERT_TRUE(s->png.ok) << s->log;
        EXPECT_FALSE(s->png.flat);
    }
    // Other fonts draw other pixels: the fallbacks are really in use (with
    // only the bold file, the body text is bold too).
    EXPECT_GT(kvr::test::png_difference(normal_dir / "a.png", none_dir / "b.png"), 0.0);
    EXPECT_GT(kvr::test::png_difference(normal_dir / "a.png", bold_dir / "c.png"), 0.0);
}

TEST(LauncherWindow, HiddenWindowStillRunsAndShoots) {
    REQUIRE_DISPLAY();
    TempDir t;
    const std::string root = make_project(t, {0});
    Shot s = run_shot(KVR_LAUNCHER_EXE, t / "hidden.png", {"--project-root", root, "--hidden"});
    EXPECT_NE(s.log.find("Screenshot " + t / "hidden.png" + " ok"), std::string::npos) << s.log;
    EXPECT_TRUE(s.png.ok);
    EXPECT_EQ(s.exit_code, 0) << s.log;
}

TEST(LauncherWindow, ShotIntoMissingFolderFailsAndTheLauncherGoesOn) {
    REQUIRE_DISPLAY();
    TempDir t;
    const std::string root = make_project(t, {});
    const std::string png = t / "no/such/folder/shot.png";
    ChildProcess p;
    // run_shot would terminate the launcher before running() could be asked, so this test drives
    // the process itself: wait for the failure line, check that it is alive, then end it.
    ASSERT_TRUE(p.start({KVR_LAUNCHER_EXE, "--project-root", root, "--shot", png}));
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Screenshot " + png + " FEHLER", kStartTimeoutMs)) << p.err();
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.terminate(kStartTimeoutMs), 0);
    EXPECT_FALSE(std::filesystem::exists(fs_path(png)));
}

TEST(LauncherWindow, UnknownOptionIsLoggedAndIgnored) {
    REQUIRE_DISPLAY();
    TempDir t;
    const std::string root = make_project(t, {});
    // run_shot puts --shot after the unknown option, so the picture also shows that the options
    // behind it are still read.
    Shot s = run_shot(KVR_LAUNCHER_EXE, t / "shot.png", {"--project-root", root, "--frobnicate"});
    EXPECT_NE(s.log.find("kvr-collection: unbekannte Option --frobnicate"), std::string::npos) << s.log;
    EXPECT_TRUE(s.png.ok);
    EXPECT_EQ(s.exit_code, 0);
}
