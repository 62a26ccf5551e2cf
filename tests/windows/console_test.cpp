// The console setup of the Windows GUI executable: it borrows the console of
// whoever started it, yet output that the parent redirected (a file, a pipe)
// must stay there, byte for byte in UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

TEST(WindowsConsole, SetupOutputReachesRedirectedStreamsInUtf8) {
    // "--\xC3\xBCbel" is "--übel": SDL's wide entry point must hand it on as UTF-8.
    const auto r = kvr::test::run_process({KVR_LAUNCHER_EXE, "--setup", "--jobs", "0", "--\xC3\xBC" "bel"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // Line ends are the C runtime's text mode ("\r\n"), as for any Windows console program.
    EXPECT_NE(r.err.find("Fehler: --jobs braucht eine Zahl > 0\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Fehler: unbekannte Option --\xC3\xBC" "bel\r\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(WindowsConsole, SetupWithoutDiscsSaysSoOnStandardError) {
    const auto r = kvr::test::run_process({KVR_LAUNCHER_EXE, "--setup"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("Fehler: mindestens eine Disc angeben (--kvr1996 <disc>, --kvr2000 <disc>)"),
              std::string::npos)
        << r.err;
}

// The base folder comes from SDL_GetBasePath (backslashes, UTF-16 underneath):
// the project folder two levels above the executable is found through it, also
// below a folder name outside the ANSI code page.
TEST(WindowsConsole, ProjectFolderIsFoundTwoLevelsAboveTheExecutable) {
    namespace fs = std::filesystem;
    kvr::test::TempDir t;
    const std::string project = t / "Spiele \xC3\xA4\xE2\x82\xAC/Sammlung";  // "Spiele ä€"
    kvr::test::write_file(project + "/tools/build_all.py", "# marker\n");
    const std::string lonely = t / "ohne/bin/x64/kvr-collection.exe";
    const std::string placed = project + "/bin/x64/kvr-collection.exe";
    std::error_code ec;
    for (const std::string& exe : {placed, lonely}) {
        fs::create_directories(kvr::fs_path(exe).parent_path(), ec);
        ASSERT_TRUE(fs::copy_file(kvr::fs_path(KVR_LAUNCHER_EXE), kvr::fs_path(exe), ec)) << ec.message();
    }

    // Found: the run gets as far as the missing embeddable Python.
    auto r = kvr::test::run_process({placed, "--setup", "--kvr1996", "disc.cue"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Fehlt: Python"), std::string::npos) << r.err;

    r = kvr::test::run_process({lonely, "--setup", "--kvr1996", "disc.cue"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("Fehler: Projektordner nicht gefunden (tools/build_all.py)"), std::string::npos) << r.err;
}

// The console is the shell's: the code page switched to UTF-8 for our output
// goes back to what the shell had when the console setup ends.
TEST(WindowsConsole, ConsoleSetupPutsTheCodePageBack) {
    // A console of this test's own stands in for the shell's. Its standard
    // handles are swapped in for the run only; the test's output stays ctest's.
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    const bool settable = SetConsoleOutputCP(850);
    kvr::test::ProcessResult r;
    UINT after = 0;
    if (settable) {
        r = kvr::test::run_process({KVR_LAUNCHER_EXE, "--setup"});
        after = GetConsoleOutputCP();
    }
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    // Wine's console without a terminal behind it has no code pages at all.
    if (!settable) GTEST_SKIP() << "this console has no code page to set";
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(after, 850u);
}
