// --help and --version answer on standard output and end before SDL starts
// (no window, no game scan); without a display the launcher says so in
// German and ends with 1.
#include <gtest/gtest.h>

#include <string>

#include "collection/options.h"
#include "platform/os.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// A Windows console program writes its line ends as "\r\n".
std::string lines(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// An X display that does not exist: a launcher that tried to open its window
// would fail on it instead of ending with 0.
const std::vector<std::pair<std::string, std::string>> kNoSuchDisplay = {{"DISPLAY", ":4711"},
                                                                         {"WAYLAND_DISPLAY", "kvr-none"}};

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutAWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--help"}, usage_text()},
        {{"--version"}, version_text()},
        // They win over the console modes and over other options.
        {{"--setup", "--kvr1996", "x.cue", "--help"}, usage_text()},
        {{"--bogus", "--version", "--hidden"}, version_text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args{KVR_LAUNCHER_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = test::run_process(args, kNoSuchDisplay);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(lines(r.out), c.out);
        EXPECT_FALSE(contains(r.err, "kvr-collection: ")) << "no scan, no window, no log: " << r.err;
    }
}

TEST(CommandLine, TheUsageTextListsEveryOption) {
    const std::string text = usage_text();
    for (const char* option :
         {"--games-dir", "--games-root", "--config-dir", "--project-root", "--shot ", "--shot-delay", "--hidden",
          "--autostart", "--quit-after-game", "--setup-page", "--android-page", "--setup ", "--setup-android",
          "--kvr1996", "--kvr2000", "--bios", "--build-type", "--jobs", "--skip-hash-check", "--allow-download",
          "--accept-android-license", "-- ", "--help", "--version"})
        EXPECT_TRUE(contains(text, option)) << option;
    EXPECT_EQ(text.rfind("Aufruf: kvr-collection", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(version_text().rfind("kvr-collection ", 0), 0u);
    EXPECT_NE(version_text(), "kvr-collection \n");
}

TEST(CommandLine, WithoutADisplayTheLauncherSaysSoAndEndsWithOne) {
    if (kIsWindows) GTEST_SKIP() << "Windows always has a display";
    test::TempDir runtime;  // no Wayland socket in it
    const auto r = test::run_process({KVR_LAUNCHER_EXE},
                                     {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", runtime.path()}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.err, "kvr-collection: SDL_Init: ")) << "the system's own words stay in the log: " << r.err;
    EXPECT_TRUE(contains(r.err, "kvr-collection: keine Anzeige gefunden.")) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace kvr
