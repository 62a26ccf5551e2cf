// Game starts through the real launcher under Xvfb, with the demo game copied
// into a temporary project folder: the autostart queue and its waits, game
// arguments, a start that fails, and the shared settings carried from one
// game to the next. The window tests use the X tools xdotool (find the
// window, double-click a card) and xev (watch it being mapped).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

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

// Only catches hangs: every wait below ends on an event, never on the time.
constexpr int kRunTimeoutMs = 120'000;
const std::string kX11Tool = std::string(KVR_SOURCE_DIR) + "/tests/launcher/x11_window.py";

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

// SDL leaves allocations of the system's D-Bus library behind at exit, in a
// library it has unloaded by then, so a suppression cannot single them out.
// In sanitized builds these runs check the launcher's memory accesses; its
// leaks are left to the module tests.
std::vector<std::pair<std::string, std::string>> launcher_env() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    return {{"ASAN_OPTIONS", options + "detect_leaks=0"}};
}

std::vector<std::string> launcher_args(const Project& p, std::vector<std::string> args) {
    args.insert(args.begin(), {KVR_LAUNCHER_EXE, "--project-root", p.root});
    return args;
}

// The launcher's test switch that holds its screenshot back until this many
// game runs have ended: a picture between two queued games then follows from
// the games' order alone, however slowly frames are drawn.
std::pair<std::string, std::string> shot_after_runs(int n) { return {"KVR_SHOT_AFTER_RUNS", std::to_string(n)}; }

// Runs the launcher until it ends by itself.
LauncherRun run_to_end(const Project& p, std::vector<std::string> args,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    LauncherRun r;
    ChildProcess c;
    std::vector<std::pair<std::string, std::string>> all = launcher_env();
    all.insert(all.end(), env.begin(), env.end());
    if (!c.start(launcher_args(p, std::move(args)), all, p.tmp.path())) {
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
    // The autostart rule wins over the wizard pages asked for at the same time.
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996", "--setup-page", "2", "--android-page", "2",
                                         "--shot", shot, "--", "--exit", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    const size_t shot_at = at(r.log, "kvr-collection: Screenshot " + shot + " ok");
    const size_t started = at(r.log, "kvr-collection: kvr1996 gestartet");
    const size_t ended = at(r.log, "kvr-collection: kvr1996 beendet (Exit-Code 3)");
    EXPECT_LT(shot_at, started);
    EXPECT_LT(started, ended);
    EXPECT_FALSE(contains(r.log, "Startseite")) << "the autostart rule logs no start page";
    EXPECT_FALSE(contains(r.log, "Android")) << r.log;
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
    // The screenshot is held back until the first game has ended; it is taken
    // in the first frame drawn after that game, seven frames before the second
    // one starts.
    const std::string shot = p.tmp / "between.png";
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996,kvr2000", "--quit-after-game", "--shot", shot, "--",
                                         "--id", "{id}"},
                                     {shot_after_runs(1)});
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
        ASSERT_TRUE(c.start(launcher_args(p, {"--autostart", "kvr2000", "--shot", shot, "--shot-delay", "400"}),
                            launcher_env(), p.tmp.path()))
            << c.err();
        ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kRunTimeoutMs)) << c.err();
        EXPECT_TRUE(c.running()) << "an empty queue must not end the launcher";
        EXPECT_EQ(c.terminate(kRunTimeoutMs), 0);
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

    // The queue goes on after the failure and ends the launcher after the last game.
    const LauncherRun r = run_to_end(p, {"--autostart", "kvr1996,kvr2000"});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    EXPECT_TRUE(contains(r.out, "demo-game: id kvr2000")) << r.out;

    // A single queued game that cannot start still ends the launcher.
    Project q({0});
    kvr::test::write_file(q.exe(0), "");
    const LauncherRun single = run_to_end(q, {"--autostart", "kvr1996", "--quit-after-game"});
    EXPECT_EQ(single.exit_code, 0) << single.log;

    // The log lines, where the platform's log reaches standard error (under
    // Wine the launcher's log does not come back at all).
    if (!contains(r.log, "kvr-collection: ")) GTEST_SKIP() << "the launcher's log is not captured here";
    const size_t failed = at(r.log, "kvr-collection: Start von " + p.exe(0) + " fehlgeschlagen: ");
    EXPECT_FALSE(contains(r.log, "kvr1996 gestartet"));
    EXPECT_FALSE(contains(r.log, "kvr1996 beendet"));
    EXPECT_LT(failed, at(r.log, "kvr-collection: kvr2000 gestartet"));
    EXPECT_TRUE(contains(r.log, "kvr-collection: kvr2000 beendet (Exit-Code 0)"));
    EXPECT_TRUE(contains(single.log, "kvr-collection: Start von " + q.exe(0) + " fehlgeschlagen: ")) << single.log;
}

TEST(LaunchGui, AQuitWhileTheGameRunsEndsTheLauncherWhenTheGameEnds) {
    REQUIRE_DISPLAY();
    Project p({0, 1});
    ChildProcess c;
    // The game runs until the file exists, so that the quit surely comes while it runs.
    const std::string release = p.tmp / "release";
    ASSERT_TRUE(c.start(launcher_args(p, {"--autostart", "kvr1996,kvr2000", "--", "--wait-for", release}),
                        launcher_env(), p.tmp.path()))
        << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: kvr1996 gestartet", kRunTimeoutMs)) << c.err();
    // SIGTERM arrives as a quit event while the launcher waits for the game:
    // the game runs on to its end, then the launcher ends without starting
    // the second queued game.
    c.ask_to_quit();
    kvr::test::write_file(release, "");
    EXPECT_EQ(c.wait(kRunTimeoutMs), 0);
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

bool eventually(const std::function<bool()>& cond, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Draws the home screen of `p` into a PNG and ends the launcher; returns its
// log. Waits for the picture itself (complete once it decodes), not for the
// log line, so that it also works where the log cannot be read while the
// launcher runs.
std::string home_shot(const Project& p, const std::string& png) {
    ChildProcess c;
    if (!c.start(launcher_args(p, {"--shot", png}), launcher_env(), p.tmp.path())) return c.err();
    EXPECT_TRUE(eventually([&] { return kvr::test::read_png(png).ok || !c.running(); }, kRunTimeoutMs));
    c.terminate(kRunTimeoutMs);
    return c.err();
}

TEST(HomeGui, ScreenshotShowsTheBuiltGameAndThePresetRow) {
    REQUIRE_DISPLAY();
    Project with_presets({0});
    kvr::test::write_file(with_presets.game_dir(0) + "/graphics_presets.toml",
                          "order = [\"fast\", \"pretty\"]\n\n[fast]\nlabel = \"Schnell\"\nrenderer = \"gl\"\n\n"
                          "[pretty]\nlabel = \"Sch\xc3\xb6n\"\nrenderer = \"vk\"\n");
    Project plain({0});
    Project none({});
    const std::string a = with_presets.tmp / "presets.png";
    const std::string b = plain.tmp / "plain.png";
    const std::string c = none.tmp / "none.png";

    const std::string log = home_shot(with_presets, a);
    EXPECT_TRUE(contains(log, "kvr-collection: Startseite: 1 Spiel\n")) << log;
    EXPECT_TRUE(contains(log, "kvr-collection: Screenshot " + a + " ok")) << log;
    home_shot(plain, b);
    home_shot(none, c);

    const kvr::test::PngInfo png = kvr::test::read_png(a);
    ASSERT_TRUE(png.ok);
    EXPECT_FALSE(png.flat);
    // A tall selectable card and the "Grafik" row against two greyed short cards.
    EXPECT_GT(kvr::test::png_difference(a, c), 0.1);
    // The preset row alone: the combo box and its hint, and the buttons below move down.
    EXPECT_GT(kvr::test::png_difference(a, b), 0.02);
}

TEST(HomeGui, APresetChosenInsideAGameShowsOnTheHomeScreenAfterTheRun) {
    REQUIRE_DISPLAY();
    const std::string presets =
        "order = [\"fast\", \"pretty\"]\n\n[fast]\nlabel = \"Schnell\"\nrenderer = \"gl\"\n\n"
        "[pretty]\nlabel = \"Pretty\"\nrenderer = \"vk\"\n";
    const std::string pretty_settings = "settings_format = 1\n\n[video]\nrenderer = \"vk\"\n";

    // References: the home screen with the shared settings at "fast" and at "pretty".
    Project fast({0, 1}), pretty({0, 1}), played({0, 1});
    for (Project* p : {&fast, &pretty, &played})
        kvr::test::write_file(p->game_dir(0) + "/graphics_presets.toml", presets);
    kvr::test::write_file(fast.config() + "/settings.toml", "settings_format = 1\n\n[video]\nrenderer = \"gl\"\n");
    kvr::test::write_file(pretty.config() + "/settings.toml", pretty_settings);
    kvr::test::write_file(played.config() + "/settings.toml", "settings_format = 1\n\n[video]\nrenderer = \"gl\"\n");
    const std::string shot_fast = fast.tmp / "fast.png";
    const std::string shot_pretty = pretty.tmp / "pretty.png";
    home_shot(fast, shot_fast);
    home_shot(pretty, shot_pretty);
    ASSERT_GT(kvr::test::png_difference(shot_fast, shot_pretty), 0.0) << "the two presets must look different";

    // The first game switches to "pretty"; the picture between the two games
    // must show it without a restart of the launcher.
    const std::string between = played.tmp / "between.png";
    const LauncherRun r = run_to_end(played, {"--autostart", "kvr1996,kvr2000", "--shot", between, "--", "--set",
                                              "video.renderer=\"vk\""},
                                     {shot_after_runs(1)});
    ASSERT_EQ(r.exit_code, 0) << r.log;
    ASSERT_TRUE(kvr::test::read_png(between).ok) << r.log;
    EXPECT_LT(kvr::test::png_difference(between, shot_pretty), 0.001);
    EXPECT_GT(kvr::test::png_difference(between, shot_fast), 0.0);
}

// --- The window itself, seen from outside through the X server -----------
//
// These tests click into the window and watch it being mapped, so each runs
// on a display of its own: on a shared one the windows of launchers started
// by other tests at the same time lie on top of each other.

using Env = std::vector<std::pair<std::string, std::string>>;

bool have_tool(const char* name, const char* arg) { return kvr::test::run_process({name, arg}).exit_code >= 0; }

class LaunchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("Xvfb", "-help") || !have_tool("xdotool", "version") || !have_tool("xwininfo", "-version") ||
            !have_tool("xev", "-version"))
            GTEST_SKIP() << "Xvfb, xdotool, xwininfo or xev missing (scripts/bootstrap.sh installs them)";
        // Xvfb picks a free display itself and reports its number.
        ASSERT_TRUE(xvfb_.start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}))
            << xvfb_.err();
        ASSERT_TRUE(eventually([&] { return xvfb_.out().find('\n') != std::string::npos || !xvfb_.running(); },
                               kRunTimeoutMs));
        std::string n = xvfb_.out();
        n = n.substr(0, n.find('\n'));
        ASSERT_FALSE(n.empty()) << xvfb_.err();
        display_ = ":" + n;
    }
    void TearDown() override {
        if (!display_.empty()) xvfb_.terminate(5'000);
    }

    Env x_env() const { return {{"DISPLAY", display_}}; }
    std::string x_tool(std::vector<std::string> args) const { return kvr::test::run_process(args, x_env()).out; }

    bool start_launcher(ChildProcess& c, const Project& p, std::vector<std::string> args) const {
        Env env = launcher_env();
        env.emplace_back("DISPLAY", display_);
        // SDL drops a click it handles within 10 ms of the window's focus-in,
        // taking it for the click that focused the window. Back from a game
        // on a busy machine, the launcher handles the focus-in and the test's
        // clicks in one go; SDL's own hint keeps that guess out of the test.
        env.emplace_back("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
        return c.start(launcher_args(p, std::move(args)), env, p.tmp.path());
    }

    // The launcher's X window (the only one on this display), or "".
    std::string launcher_window(int timeout_ms) const {
        std::string id;
        eventually(
            [&] {
                id = x_tool({"xdotool", "search", "--name", "^Kalvaro Collection$"});
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            },
            timeout_ms);
        return id;
    }

    bool mapped(const std::string& window) const {
        return contains(x_tool({"xwininfo", "-id", window}), "Map State: IsViewable");
    }

    // Double-clicks the title row of the first game card. The second press
    // asks for the start; the release comes the way a hand makes it, 0.3 s
    // later. Both presses reach the X server in one request, so that they
    // stay a double click however late the tool itself is scheduled.
    void double_click_first_card(const std::string& window) const {
        ASSERT_EQ(kvr::test::run_process({"python3", kX11Tool, "double-click", window, "80", "120"}, x_env()).exit_code,
                  0);
    }

    ChildProcess xvfb_;
    std::string display_;
};

TEST_F(LaunchWindow, DoubleClickStartsTheGameAndTheWindowIsHiddenUntilItEnds) {
    Project p({0});
    ChildProcess c;
    const std::string shot = p.tmp / "ready.png";
    // The game runs until the file exists: the test ends it once it has seen the window hidden.
    const std::string release = p.tmp / "release";
    ASSERT_TRUE(start_launcher(c, p, {"--shot", shot, "--", "--wait-for", release})) << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kRunTimeoutMs)) << c.err();
    const std::string w = launcher_window(kRunTimeoutMs);
    ASSERT_FALSE(w.empty()) << "launcher window not found";
    EXPECT_TRUE(mapped(w));

    double_click_first_card(w);
    ASSERT_TRUE(c.wait_for_err("kvr-collection: kvr1996 gestartet", kRunTimeoutMs)) << c.err();
    EXPECT_TRUE(eventually([&] { return !mapped(w); }, kRunTimeoutMs)) << "window stays visible while the game runs";
    kvr::test::write_file(release, "");
    ASSERT_TRUE(c.wait_for_err("kvr-collection: kvr1996 beendet (Exit-Code 0)", kRunTimeoutMs)) << c.err();
    EXPECT_TRUE(eventually([&] { return mapped(w); }, kRunTimeoutMs)) << "window not shown again after the game";
    EXPECT_TRUE(c.running()) << "a manual start without --quit-after-game keeps the launcher open";

    // The mouse button released while the game ran must not count as still
    // held, nor do the clicks before the run pair with the next ones: the
    // next double click, right away, starts the game again.
    double_click_first_card(w);
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = c.err();
            return log.find("kvr1996 gestartet") != log.rfind("kvr1996 gestartet");
        },
        kRunTimeoutMs))
        << c.err();
    EXPECT_EQ(c.terminate(kRunTimeoutMs), 0);
}

TEST_F(LaunchWindow, ManualStartWithQuitAfterGameEndsTheLauncherAlsoWhenTheStartFails) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "start fails" : "game runs");
        Project p({0});
        if (broken) kvr::test::write_file(p.exe(0), "");  // exists, but is no program
        ChildProcess c;
        const std::string shot = p.tmp / "ready.png";
        ASSERT_TRUE(start_launcher(c, p, {"--quit-after-game", "--shot", shot})) << c.err();
        ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kRunTimeoutMs)) << c.err();
        const std::string w = launcher_window(kRunTimeoutMs);
        ASSERT_FALSE(w.empty());
        double_click_first_card(w);
        EXPECT_EQ(c.wait(kRunTimeoutMs), 0) << c.err();
        const std::string log = c.err();
        if (broken) {
            EXPECT_TRUE(contains(log, "kvr-collection: Start von " + p.exe(0) + " fehlgeschlagen: ")) << log;
        } else {
            EXPECT_TRUE(contains(log, "kvr-collection: kvr1996 beendet (Exit-Code 0)")) << log;
        }
    }
}

TEST_F(LaunchWindow, HiddenLauncherShowsItsWindowWhenTheGameEnds) {
    Project p({0});
    ChildProcess c;
    // The game runs until the file exists: the test ends it once it watches the window.
    const std::string release = p.tmp / "release";
    ASSERT_TRUE(start_launcher(c, p, {"--hidden", "--autostart", "kvr1996", "--", "--wait-for", release})) << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: kvr1996 gestartet", kRunTimeoutMs)) << c.err();
    const std::string w = launcher_window(kRunTimeoutMs);
    ASSERT_FALSE(w.empty()) << "launcher window not found";
    EXPECT_FALSE(mapped(w));
    // The launcher quits right after the game (queue finished), so watch the
    // map events instead of polling the state. A property set on the window
    // shows when xev listens.
    ChildProcess xev;
    ASSERT_TRUE(xev.start({"xev", "-id", w, "-event", "structure", "-event", "property"}, x_env()));
    ASSERT_TRUE(eventually(
        [&] {
            x_tool({"xdotool", "set_window", "--role", "kvr-test", w});
            return contains(xev.out(), "PropertyNotify") || !xev.running();
        },
        kRunTimeoutMs))
        << xev.out();
    kvr::test::write_file(release, "");
    EXPECT_EQ(c.wait(kRunTimeoutMs), 0) << c.err();
    EXPECT_TRUE(contains(c.err(), "kvr-collection: kvr1996 beendet (Exit-Code 0)"));
    EXPECT_TRUE(eventually([&] { return contains(xev.out(), "MapNotify"); }, kRunTimeoutMs)) << xev.out();
}

}  // namespace
