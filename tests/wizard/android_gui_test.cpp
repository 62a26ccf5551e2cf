// The Android wizard in the real launcher window under Xvfb: --android-page
// opens it at each page (screenshots of every page, told apart), declines
// without a set-up game, is ignored for other page numbers, and closing the
// window ends its running check.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/display.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "wizard/android_harness.h"
#include "wizard/android_reference.h"

namespace kvr {
namespace {

using Args = std::vector<std::string>;

constexpr int kStartTimeoutMs = 120'000;  // only catches hangs

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Shot {
    int exit_code = -2;
    std::string log;
    test::PngInfo png;
};

// Starts the launcher with `args` + --shot, waits for the picture, then ends
// it with SIGTERM as a desktop session would.
Shot run_shot(const std::string& png, Args args, const test::Env& env = {}) {
    Shot s;
    test::ChildProcess p;
    args.insert(args.begin(), KVR_LAUNCHER_EXE);
    args.insert(args.end(), {"--shot", png});
    if (!p.start(args, env)) {
        s.log = p.err();
        return s;
    }
    p.wait_for_err("kvr-collection: Screenshot", kStartTimeoutMs);
    s.exit_code = p.terminate(kStartTimeoutMs);
    s.log = p.err();
    s.png = test::read_png(png);
    return s;
}

// Under Wine the test cannot read the launcher's log while it runs (Windows
// opens the capture files without sharing) and cannot end it with a quit
// request (no SIGTERM): the same limits as the other window tests there.
#define REQUIRE_LINUX_WINDOW()  \
    REQUIRE_DISPLAY();          \
    if (kIsWindows) GTEST_SKIP() << "window tests of the launcher run on Linux"

TEST(AndroidWindow, DeclinesWithoutASetUpGame) {
    REQUIRE_LINUX_WINDOW();
    test::TempDir t;
    test::write_file(t / "p/tools/build_all.py", "# project marker\n");
    // Nothing is built either: the home screen shows, not the PC wizard.
    const Shot s = run_shot(t / "home.png", {"--project-root", t / "p", "--android-page", "1"});
    EXPECT_TRUE(contains(s.log, "kvr-collection: Android: kein Spiel eingerichtet\n")) << s.log;
    EXPECT_FALSE(contains(s.log, "Android: Seite")) << s.log;
    EXPECT_FALSE(contains(s.log, "Startseite")) << s.log;
    EXPECT_TRUE(s.png.ok && !s.png.flat);
    EXPECT_EQ(s.exit_code, 0);
}

TEST(AndroidWindow, EveryPageOnScreen) {
    REQUIRE_LINUX_WINDOW();
    test::ReferenceProject project;
    ASSERT_TRUE(project.prepare());
    const test::Env env = project.env("");
    test::TempDir shots;
    struct Page {
        const char* number;
        const char* logged;
    };
    const Page pages[] = {{"1", "Seite Werkzeuge"}, {"2", "Seite Bauen"}, {"3", "Seite Aufs Handy"}};
    std::vector<std::string> pngs;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.number);
        const std::string png = shots / (std::string("page") + page.number + ".png");
        const Shot s = run_shot(png, {"--project-root", project.root, "--android-page", page.number}, env);
        EXPECT_TRUE(contains(s.log, "kvr-collection: Android: Seite Werkzeuge\n")) << s.log;
        EXPECT_TRUE(contains(s.log, std::string("kvr-collection: Android: ") + page.logged + "\n")) << s.log;
        EXPECT_FALSE(contains(s.log, "Startseite")) << s.log;
        ASSERT_TRUE(s.png.ok) << s.log;
        EXPECT_FALSE(s.png.flat);
        EXPECT_EQ(s.exit_code, 0) << s.log;
        pngs.push_back(png);
    }
    // The phone page once an APK is there (built by the console run).
    const auto built = test::run_process({KVR_LAUNCHER_EXE, "--setup-android", "--accept-android-license",
                                          "--project-root", project.root},
                                         env);
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    const std::string with_apk = shots / "page3-apk.png";
    const Shot s = run_shot(with_apk, {"--project-root", project.root, "--android-page", "3"}, env);
    ASSERT_TRUE(s.png.ok) << s.log;
    pngs.push_back(with_apk);

    for (size_t a = 0; a < pngs.size(); ++a)
        for (size_t b = a + 1; b < pngs.size(); ++b)
            EXPECT_GT(test::png_difference(pngs[a], pngs[b]), 0.0) << pngs[a] << " " << pngs[b];
}

TEST(AndroidWindow, OtherPageNumbersAreIgnored) {
    REQUIRE_LINUX_WINDOW();
    test::AndroidStage stage;
    stage.set_up_game("kvr1996", stage.disc("a.iso"));
    // A built game for the ordinary first-screen rule.
    test::write_file(stage.root + "/play/games/kvr1996/Kalvaro" + kExeSuffix, "#!/bin/sh\n");
    test::make_executable(stage.root + "/play/games/kvr1996/Kalvaro" + kExeSuffix);
    for (const char* number : {"0", "4"}) {
        SCOPED_TRACE(number);
        test::TempDir t;
        const Shot s = run_shot(t / "x.png", {"--project-root", stage.root, "--android-page", number});
        EXPECT_TRUE(contains(s.log, "kvr-collection: Startseite: 1 Spiel\n")) << s.log;
        EXPECT_FALSE(contains(s.log, "Android")) << s.log;
        EXPECT_EQ(s.exit_code, 0);
    }
    EXPECT_EQ(stage.count("check"), 0);
}

TEST(AndroidWindow, ClosingTheWindowEndsARunningCheck) {
    REQUIRE_LINUX_WINDOW();
    test::AndroidStage stage;
    stage.set_up_game("kvr1996", stage.disc("a.iso"));
    // A check that never ends by itself; it notes its process id first.
    stage.scenario({{"check", nlohmann::json::array({{{"lines", nlohmann::json::array()}, {"hang", true}}})}});
    test::write_file(stage.root + "/tools/kvr_android.py",
                     "import os, runpy, sys\n"
                     "open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check.pid'), 'w')"
                     ".write(str(os.getpid()))\n"
                     "sys.argv[0] = " +
                         nlohmann::json(stage.root + "/tools/stand_in.py").dump() +
                         "\nrunpy.run_path(sys.argv[0], run_name='__main__')\n");
    test::write_file(stage.root + "/tools/stand_in.py",
                     test::read_file(std::string(KVR_SOURCE_DIR) + "/tests/wizard/android_stand_in.py"));
    test::ChildProcess p;
    ASSERT_TRUE(p.start({KVR_LAUNCHER_EXE, "--project-root", stage.root, "--android-page", "1"}));
    ASSERT_TRUE(p.wait_for_file(stage.root + "/check.pid", kStartTimeoutMs)) << p.err();
    const int pid = std::stoi(test::read_file(stage.root + "/check.pid"));
    EXPECT_EQ(p.terminate(kStartTimeoutMs), 0) << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Android: Seite Werkzeuge")) << p.err();
#ifndef _WIN32
    // The check is gone with the launcher (no zombie either: the runner reaped it).
    EXPECT_NE(::kill(pid, 0), 0);
#else
    (void)pid;
#endif
}

}  // namespace
}  // namespace kvr
