// Game starts through the real launcher under Xvfb, with the demo game copied
// into a temporary project folder: the autostart queue and its waits, game
// arguments, a start that fails, and the shared settings carried from one
// game to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "launcher/game_catalogue.h"
#include "platform/paths.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

using namespace kvr;
using kvr::test::ChildProcess;
using kvr::test::TempDir;

namespace {

constexpr int kRunTimeoutMs = 30'000;

bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

#define REQUIRE_DISPLAY() \
    if (!have_display()) GTEST_SKIP() << "no X display (the test command starts Xvfb)"

// A project folder with the demo game installed for the given catalogue rows.
struct Project {
    TempDir tmp;
    std::string root = tmp / "project";

    explicit Project(std::initializer_list<int> built) {
        kvr::test::write_file(root + "/tools/build_all.py", "# project marker\n");
        for (int i : built) install(i);
    }
    std::string game_dir(int i) const { return root + "/play/games/" + kGames[static_cast<size_t>(i)].id; }
    std::string exe(int i) const { return game_dir(i) + "/" + kGames[static_cast<size_t>(i)].slug + kExeSuffix; }
    std::string config() const { return root + "/play/config"; }
    void install(int i) {
        std::error_code ec;
        std::filesystem::create_directories(fs_path(game_dir(i)), ec);
        std::filesystem::copy_file(fs_path(KVR_DEMO_GAME_EXE), fs_path(exe(i)),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        kvr::test::make_executable(exe(i));
    }
};

struct LauncherRun {
    int exit_code = -2;  // -2: did not end in time
    std::string log;     // the launcher's log (standard error)
    std::string out;     // standard output: the games print there
};

std::vector<std::string> launcher_args(const Project& p, std::vector<std::string> args) {
    args.insert(args.begin(), {KVR_LAUNCHER_EXE, "--project-root", p.root});
    return args;
}

// Runs the launcher until it ends by itself.
LauncherRun run_to_end(const Project& p, std::vector<std::string> args) {
    LauncherRun r;
    ChildProcess c;
    if (!c.start(launcher_args(p, std::move(args)), {}, p.tmp.path())) {
        r.log = c.err();
        return r;
    }
    const int code = c.wait(kRunTimeoutMs);
    r.exit_code = code == -1 && c.running() ? -2 : code;
    if (r.exit_code == -2) c.terminate(5'000);
    r.log = c.err();
    r.out = c.out();
    return r;
}

// Position of `needle` in `hay`, failing the test when it is missing.
size_t at(const std::string& hay, const std::string& needle) {
    const size_t pos = hay.find(needle);
    EXPECT_NE(pos, std::string::npos) << "missing: " << needle << "\nin:\n" << hay;
    return pos;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST(LaunchGui, AutostartRunsTheGameAfterTheHomeScreenAndQuitsWhenItEnds) {
    REQUIRE_DISPLAY();
    Project p({0});
    // The screenshot falls due in the sixth drawn frame, the queued start in the
    // seventh: the picture must come before the start.
    const std::string shot = p.tmp / "home.png";
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996", "--shot", shot, "--", "--exit", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    const size_t shot_at = at(r.log, "kvr-collection: Screenshot " + shot + " ok");
    const size_t started = at(r.log, "kvr-collection: kvr1996 gestartet");
    const size_t ended = at(r.log, "kvr-collection: kvr1996 beendet (Exit-Code 3)");
    EXPECT_LT(shot_at, started);
    EXPECT_LT(started, ended);
    EXPECT_FALSE(contains(r.log, "Startseite")) << "the autostart rule logs no start page";
    EXPECT_FALSE(contains(r.log, "nicht verfügbar"));
    // The game ran in its own folder and got the arguments after "--".
    EXPECT_TRUE(contains(r.out, "demo-game: cwd " + path_utf8(std::filesystem::canonical(fs_path(p.game_dir(0))))))
        << r.out;
    EXPECT_TRUE(contains(r.out, "demo-game: arg 1 --exit\n"));
    EXPECT_TRUE(contains(r.out, "demo-game: exit 3"));
}

TEST(LaunchGui, TwoQueuedGamesRunInOrderWithTheHomeScreenInBetween) {
    REQUIRE_DISPLAY();
    Project p({0, 1});
    // The screenshot falls due while the first game sleeps; it is taken in the
    // first frame drawn after that game, before the second one starts.
    const std::string shot = p.tmp / "between.png";
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996,kvr2000", "--quit-after-game", "--shot", shot,
                                 "--shot-delay", "300", "--", "--id", "{id}", "--sleep-ms", "800"});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    const size_t s1 = at(r.log, "kvr-collection: kvr1996 gestartet");
    const size_t e1 = at(r.log, "kvr-collection: kvr1996 beendet (Exit-Code 0)");
    const size_t picture = at(r.log, "kvr-collection: Screenshot " + shot + " ok");
    const size_t s2 = at(r.log, "kvr-collection: kvr2000 gestartet");
    const size_t e2 = at(r.log, "kvr-collection: kvr2000 beendet (Exit-Code 0)");
    EXPECT_LT(s1, e1);
    EXPECT_LT(e1, picture);
    EXPECT_LT(picture, s2);
    EXPECT_LT(s2, e2);
    EXPECT_LT(at(r.out, "demo-game: id kvr1996"), at(r.out, "demo-game: id kvr2000"));
    const kvr::test::PngInfo png = kvr::test::read_png(shot);
    EXPECT_TRUE(png.ok);
    EXPECT_FALSE(png.flat) << "the home screen was drawn between the games";
}

TEST(LaunchGui, AutostartTokensThatNameNoBuiltGame) {
    REQUIRE_DISPLAY();
    {
        // Only the second game is named and it is not built: logged, nothing
        // starts, the home screen stays until the session ends the launcher.
        Project p({0});
        ChildProcess c;
        const std::string shot = p.tmp / "stay.png";
        ASSERT_TRUE(c.start(launcher_args(p, {"--autostart", "kvr2000", "--shot", shot, "--shot-delay", "400"}), {},
                            p.tmp.path()))
            << c.err();
        ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kRunTimeoutMs)) << c.err();
        EXPECT_TRUE(c.running()) << "an empty queue must not end the launcher";
        EXPECT_EQ(c.terminate(10'000), 0);
        const std::string log = c.err();
        EXPECT_TRUE(contains(log, "kvr-collection: --autostart kvr2000 nicht verfügbar\n")) << log;
        EXPECT_FALSE(contains(log, "gestartet"));
        EXPECT_FALSE(contains(c.out(), "demo-game:"));
    }
    {
        // A trailing comma: the game is queued and the empty token is reported.
        // "{id}" twice in one argument is replaced twice; other arguments stay.
        Project p({0, 1});
        const LauncherRun r = run_to_end(p, {"--autostart", "kvr2000,", "--", "--save={id}/{id}.sav", "{ID}", "x"});
        ASSERT_EQ(r.exit_code, 0) << r.log;
        EXPECT_TRUE(contains(r.log, "kvr-collection: --autostart  nicht verfügbar\n")) << r.log;
        EXPECT_TRUE(contains(r.log, "kvr-collection: kvr2000 beendet (Exit-Code 0)")) << r.log;
        EXPECT_FALSE(contains(r.log, "kvr1996 gestartet"));
        EXPECT_TRUE(contains(r.out, "demo-game: arg 1 --save=kvr2000/kvr2000.sav\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "demo-game: arg 2 {ID}\n"));
        EXPECT_TRUE(contains(r.out, "demo-game: arg 3 x\n"));
    }
}

TEST(LaunchGui, AFailedStartIsLoggedAndCountsAsAFinishedRun) {
    REQUIRE_DISPLAY();
    Project p({1});
    // The first game's executable exists but is no program.
    kvr::test::write_file(p.exe(0), "");
    kvr::test::make_executable(p.exe(0));
    kvr::test::write_file(p.game_dir(1) + "/settings.toml", "settings_format = 1\n\n[video]\nscale = 2\n");

    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996,kvr2000"});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    const size_t failed = at(r.log, "kvr-collection: Start von " + p.exe(0) + " fehlgeschlagen: ");
    EXPECT_FALSE(contains(r.log, "kvr1996 gestartet"));
    EXPECT_FALSE(contains(r.log, "kvr1996 beendet"));
    // The queue goes on after the failure and ends the launcher after the last game.
    EXPECT_LT(failed, at(r.log, "kvr-collection: kvr2000 gestartet"));
    EXPECT_TRUE(contains(r.log, "kvr-collection: kvr2000 beendet (Exit-Code 0)"));

    // A single queued game that cannot start still ends the launcher.
    Project q({0});
    kvr::test::write_file(q.exe(0), "");
    const LauncherRun single = run_to_end(q, {"--autostart", "kvr1996", "--quit-after-game"});
    EXPECT_EQ(single.exit_code, 0) << single.log;
    EXPECT_TRUE(contains(single.log, "kvr-collection: Start von " + q.exe(0) + " fehlgeschlagen: ")) << single.log;
}

TEST(LaunchGui, AQuitWhileTheGameRunsEndsTheLauncherWhenTheGameEnds) {
    REQUIRE_DISPLAY();
    Project p({0, 1});
    ChildProcess c;
    ASSERT_TRUE(c.start(launcher_args(p, {"--autostart", "kvr1996,kvr2000", "--", "--sleep-ms", "1500"}), {},
                        p.tmp.path()))
        << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: kvr1996 gestartet", kRunTimeoutMs)) << c.err();
    // SIGTERM arrives as a quit event while the launcher waits for the game:
    // the game runs on to its end, then the launcher ends without starting
    // the second queued game.
    EXPECT_EQ(c.terminate(kRunTimeoutMs), 0);
    const std::string log = c.err();
    EXPECT_TRUE(contains(log, "kvr-collection: kvr1996 beendet (Exit-Code 0)")) << log;
    EXPECT_FALSE(contains(log, "kvr2000 gestartet")) << log;
    EXPECT_TRUE(contains(c.out(), "demo-game: exit 0")) << "the game was not cut short";
}

TEST(LaunchGui, SharedSettingsTravelFromOneGameToTheNext) {
    REQUIRE_DISPLAY();
    Project p({0, 1});
    kvr::test::write_file(p.game_dir(0) + "/settings.toml",
                          "settings_format = 1\n\n[video]\nscale = 1\n\n[game]\nlanguage = \"de\"\n");
    kvr::test::write_file(p.game_dir(1) + "/settings.toml",
                          "settings_format = 1\n\n[video]\nscale = 4\n\n[game]\nlanguage = \"en\"\n");
    // Each game sets the video key to its own id before it exits.
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996,kvr2000", "--", "--set", "video.scale=\"{id}\""});
    ASSERT_EQ(r.exit_code, 0) << r.log;

    // The second game saw the first game's change when it started...
    const size_t second = at(r.out, "demo-game: id kvr2000");
    EXPECT_NE(r.out.find("demo-game: setting video.scale = \"kvr1996\"", second), std::string::npos) << r.out;
    // ...its own table outside the shared part was kept...
    const std::string g2 = kvr::test::read_file(p.game_dir(1) + "/settings.toml");
    EXPECT_TRUE(contains(g2, "language = \"en\"")) << g2;
    // ...and after it the config folder holds its shared part.
    const std::string shared = kvr::test::read_file(p.config() + "/settings.toml");
    EXPECT_TRUE(contains(shared, "scale = \"kvr2000\"")) << shared;
    EXPECT_FALSE(contains(shared, "language")) << "the game's own table is not shared";
}

}  // namespace
