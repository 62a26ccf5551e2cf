// The console setup of the Windows GUI executable: it borrows the console of
// whoever started it, yet output that the parent redirected (a file, a pipe)
// must stay there, byte for byte in UTF-8.
#include <gtest/gtest.h>

#include "support/run_process.h"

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
