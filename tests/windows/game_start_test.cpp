// Starting a built game from the Windows launcher: a program path and working
// folder outside the ANSI code page, the game's arguments, and its full exit
// status in the launcher's log. The launcher runs hidden and quits after the
// game, so the whole run is read after it ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(WindowsGameStart, BuiltGameRunsInItsFolderAndItsExitStatusIsLogged) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display for Wine (test-windows.sh starts Xvfb)";
    kvr::test::TempDir t;
    const std::string project = t / "Spiele \xC3\xBC\xE2\x82\xAC/Sammlung";  // "Spiele ü€"
    kvr::test::write_file(project + "/tools/build_all.py", "# marker\n");
    const std::string game_dir = project + "/play/games/kvr1996";
    std::error_code ec;
    fs::create_directories(kvr::fs_path(game_dir), ec);
    ASSERT_TRUE(fs::copy_file(kvr::fs_path(KVR_DEMO_GAME), kvr::fs_path(game_dir + "/Kalvaro.exe"), ec))
        << ec.message();

    const auto r = kvr::test::run_process({KVR_LAUNCHER_EXE, "--project-root", project, "--autostart", "kvr1996",
                                           "--quit-after-game", "--hidden", "--", "--id", "{id}", "--exit", "300"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("kvr-collection: kvr1996 " + game_dir + "/Kalvaro.exe"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kvr-collection: kvr1996 gestartet"), std::string::npos) << r.err;
    // 300 does not fit the 8 bits of a POSIX status; Windows reports it whole.
    EXPECT_NE(r.err.find("kvr-collection: kvr1996 beendet (Exit-Code 300)"), std::string::npos) << r.err;

    // The game's own report (its standard output is the launcher's).
    EXPECT_NE(r.out.find("demo-game: id kvr1996"), std::string::npos) << r.out;
    const std::string marker = "demo-game: cwd ";
    const size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string cwd = r.out.substr(at + marker.size());
    cwd = cwd.substr(0, cwd.find_first_of("\r\n"));
    // The demo game prints its folder with the C runtime's ANSI calls, so
    // only the ASCII tail of the name can be compared as text.
    EXPECT_NE(cwd.find("Sammlung\\play\\games\\kvr1996"), std::string::npos) << cwd;
}

// A launcher started by a program without a console (a shortcut or a harness
// that writes its error stream to a file) still writes its log there.
TEST(WindowsGameStart, TheLogReachesItsFileWithoutAConsoleToAttachTo) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display for Wine (test-windows.sh starts Xvfb)";
    // This process's own output goes to ctest's pipes, not to the console it leaves.
    ASSERT_TRUE(FreeConsole());
    kvr::test::TempDir t;
    const std::string project = t / "project";
    kvr::test::write_file(project + "/tools/build_all.py", "# marker\n");
    const std::string game_dir = project + "/play/games/kvr1996";
    std::error_code ec;
    fs::create_directories(kvr::fs_path(game_dir), ec);
    ASSERT_TRUE(fs::copy_file(kvr::fs_path(KVR_DEMO_GAME), kvr::fs_path(game_dir + "/Kalvaro.exe"), ec))
        << ec.message();

    const auto r = kvr::test::run_process(
        {KVR_LAUNCHER_EXE, "--project-root", project, "--autostart", "kvr1996", "--quit-after-game", "--hidden"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const size_t started = r.err.find("kvr-collection: kvr1996 gestartet\r\n");
    EXPECT_NE(started, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kvr-collection: kvr1996 beendet (Exit-Code 0)\r\n", started), std::string::npos) << r.err;
}
