// The real launcher window under Xvfb with a copy of the demo project: the
// wizard opens at the first start, --setup-page N shows page N (each page's
// screenshot differs from the others), the tool check runs, and closing the
// window during a build stops the build and ends the launcher.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "support/display.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "wizard/demo_copy.h"

namespace kvr {
namespace {

using test::ChildProcess;

constexpr int kWaitMs = 120'000;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Any process whose command line mentions `text` (the build of one test's copy).
bool process_mentions(const std::string& text) {
    DIR* d = opendir("/proc");
    if (!d) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string cmd = test::read_file(std::string("/proc/") + e->d_name + "/cmdline");
        for (char& c : cmd) c = c == '\0' ? ' ' : c;
        if (contains(cmd, text)) found = true;
    }
    closedir(d);
    return found;
}

class WizardWindow : public testing::Test {
protected:
    test::TempDir tmp;

    void SetUp() override {
        REQUIRE_DISPLAY();
        if (!test::make_demo_discs(tmp / "discs")) GTEST_SKIP() << "python3 cannot make the demo discs here";
    }

    std::string project(const std::string& name) {
        const std::string root = tmp / name;
        test::copy_demo_project(root);
        return root;
    }

    // The launcher on `root` with `args`, until `wait_line` is logged (then the screenshot).
    void start(ChildProcess& p, const std::string& root, std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {}) {
        args.insert(args.begin(), {KVR_LAUNCHER_EXE, "--project-root", root});
        env.insert(env.begin(), {{"SDL_FILE_DIALOG_DRIVER", "none"},  // never a real dialog on the test display
                                 {"KVR_DEMO_BUILD_SECONDS", "0"}});
        ASSERT_TRUE(p.start(args, env)) << p.err();
    }
};

TEST_F(WizardWindow, OpensAtTheFirstStartWithoutGames) {
    const std::string root = project("fresh");
    ChildProcess p;
    start(p, root, {"--shot", tmp / "first.png"});
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Screenshot", kWaitMs)) << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Startseite: Assistent\n")) << p.err();
    EXPECT_FALSE(contains(p.err(), "Startseite: 0")) << p.err();
    // The welcome page: no page change logged, no tool check started.
    EXPECT_FALSE(contains(p.err(), "Assistent: Seite")) << p.err();
    EXPECT_EQ(p.terminate(kWaitMs), 0) << p.err();
}

TEST_F(WizardWindow, SetupPageOneRunsTheToolCheck) {
    const std::string root = project("tools");
    ChildProcess p;
    start(p, root, {"--setup-page", "1"});
    // The demo's toolchain is missing until it is fetched: exit 2.
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Assistent: Werkzeugprüfung beendet (Exit 2)", kWaitMs)) << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Assistent: Seite Werkzeuge")) << p.err();
    EXPECT_EQ(p.terminate(kWaitMs), 0) << p.err();
}

TEST_F(WizardWindow, EveryPageHasItsOwnPicture) {
    std::vector<std::string> shots;
    const char* names[] = {"Willkommen", "Werkzeuge", "Discs", "Bauen", "Fertig"};
    for (int page = 0; page < 5; ++page) {
        const std::string root = project("page" + std::to_string(page));
        const std::string png = tmp / ("page" + std::to_string(page) + ".png");
        ChildProcess p;
        start(p, root, {"--setup-page", std::to_string(page), "--shot", png});
        ASSERT_TRUE(p.wait_for_err("kvr-collection: Screenshot " + png + " ok", kWaitMs)) << p.err();
        EXPECT_TRUE(contains(p.err(), std::string("kvr-collection: Assistent: Seite ") + names[page])) << p.err();
        EXPECT_EQ(p.terminate(kWaitMs), 0) << p.err();
        const test::PngInfo info = test::read_png(png);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.width, 960);
        EXPECT_FALSE(info.flat);
        shots.push_back(png);
    }
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b)
            EXPECT_GT(test::png_difference(shots[a], shots[b]), 0.01) << "pages " << a << " and " << b;
}

TEST_F(WizardWindow, ClosingTheWindowDuringABuildStopsItAndTheLauncherEnds) {
    const std::string root = project("closing");
    // The toolchain is there and the first game was set up before: the
    // build page starts a build by itself once the disc check is done.
    ASSERT_EQ(test::run_process({"python3", root + "/tools/kvr_tools.py", "fetch", "toolchain"}).exit_code, 0);
    test::write_file(root + "/play/games/kvr1996/disc.cfg", tmp / "discs/kvr1996.cue\n");
    ChildProcess p;
    start(p, root, {"--setup-page", "3"}, {{"KVR_DEMO_BUILD_SECONDS", "600"}});
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Assistent: Seite Bauen", kWaitMs)) << p.err();
    ASSERT_TRUE(p.wait_for_file(root + "/play/setup.log", kWaitMs)) << p.err();
    ASSERT_TRUE(process_mentions(root + "/tools/build_all.py")) << p.err() << test::read_file(root + "/play/setup.log");
    // A desktop's close request (SIGTERM becomes SDL's quit event): the
    // build's input is closed, it stops, the launcher waits for it and ends
    // well within the build's 10 s grace.
    EXPECT_EQ(p.terminate(kWaitMs), 0) << p.err();
    EXPECT_FALSE(process_mentions(root + "/tools/build_all.py"));
    EXPECT_TRUE(contains(test::read_file(root + "/play/setup.log"), "\"code\": 130")) << test::read_file(root + "/play/setup.log");
}

}  // namespace
}  // namespace kvr
