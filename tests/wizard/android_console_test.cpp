// The console Android build: the real launcher with --setup-android against
// the reference project with both games built, the stand-in adb on PATH (no
// phone can be attached here). Under Wine only the refusal runs: the APK is
// built on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "wizard/android_reference.h"

namespace kvr {
namespace {

using Args = std::vector<std::string>;

// A plain substring search that ignores position, so a run of contains checks proves that the
// pieces are there but not the order they came in.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A Windows console program writes its line ends as "\r\n".
std::string lf(std::string s) {
    std::string t;
    // A "\r" is dropped just when a "\n" follows, so "a\r\nb\rc" becomes "a\nb\rc". The bound
    // check on i + 1 comes before the lookahead, which keeps a "\r" at the very end of the text.
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
    return t;
}

test::ProcessResult android_console(const Args& extra, const test::Env& env = {}) {
    Args args{KVR_LAUNCHER_EXE, "--setup-android"};
    args.insert(args.end(), extra.begin(), extra.end());
    test::ProcessResult r = test::run_process(args, env);
    r.out = lf(r.out);
    r.err = lf(r.err);
    return r;
}

TEST(AndroidConsole, CommandLineErrorsAndTheWindowsRefusal) {
    struct Case {
        Args args;
        std::string err;
    };
    // Two cases share this text. On Windows the system is refused before the project folder is
    // looked for, so even a folder without tools/build_all.py gives the APK message; elsewhere the
    // same arguments get as far as the folder search and fail there.
    const std::string refusal = kIsWindows ? "Fehler: die Android-APK lässt sich nur unter Linux bauen\n"
                                           : "Fehler: Projektordner nicht gefunden (tools/build_all.py)\n";
    test::TempDir empty;
    const Case cases[] = {
        {{"--gibts-nicht"}, "Fehler: unbekannte Option --gibts-nicht\n"},
        {{"--kvr1996", "x.iso"},
         "Fehler: --setup-android nimmt die Discs aus dem PC-Setup, keine --kvr1996/--kvr2000\n"},
        // The launcher of the build tree has no project folder around it.
        {{"--accept-android-license"}, refusal},
        {{"--project-root", empty.path()}, refusal},
    };
    // A refused command line exits with 2 and puts its whole message on standard error. The empty
    // standard output shows that no progress heading was printed first.
    for (const auto& c : cases) {
        const auto r = android_console(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// googletest builds a new fixture object for each TEST_F, so a test has to accept the licence
// itself before it can build; later runs inside the same test can rely on what the first one left
// behind.
class AndroidConsoleBuild : public testing::Test {
protected:
    // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
    // take a prepared project for granted.
    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "the APK is built on Linux";
        ASSERT_TRUE(project.prepare());
    }
    test::ProcessResult run(const Args& extra, const std::string& devices = "HANDY1 device model:Testhandy") {
        Args args{"--project-root", project.root};
        args.insert(args.end(), extra.begin(), extra.end());
        return android_console(args, project.env(devices));
    }
    test::ReferenceProject project;
};

TEST_F(AndroidConsoleBuild, LicenceFirstThenAnApkInstalledOnThePhone) {
    // Without the acceptance: where to read the licence, nothing fetched.
    const auto refused = run({});
    EXPECT_EQ(refused.exit_code, 1);
    const std::string copy = project.root + "/play/android/android-sdk-license.txt";
    EXPECT_EQ(refused.err, "Fehlt: Android-SDK-Lizenz (Google)\n  Bitte lesen: " + copy +
                               "\n  Die Pakete werden erst nach der Annahme geladen: mit --accept-android-license "
                               "annehmen\n");
    EXPECT_EQ(refused.out, "== Projektordner: " + project.root + "\n== Android-Werkzeuge werden geprüft\n");
    const std::string text = test::read_file(project.root + "/android/packages/android-sdk-license.txt");
    EXPECT_EQ(test::read_file(copy), text) << "exactly the text that is accepted";
    // Checked before the accepting run, because that run creates both the SDK folder and the APK.
    EXPECT_FALSE(std::filesystem::exists(fs_path(project.root + "/.tools/android")));
    EXPECT_FALSE(std::filesystem::exists(fs_path(project.apk())));

    const auto r = run({"--accept-android-license"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& line :
         {"Android-SDK-Lizenz: " + copy + " (SHA-1 ", std::string("== Android-SDK-Lizenz wird angenommen\n"),
          std::string("== Android-SDK wird geladen\n  0 %\n  100 %\n"),
          std::string("== SDL3-Quellen werden geladen\n  0 %\n  100 %\n"),
          "== APK bauen (Log: " + project.root + "/play/android/build.log)\n", std::string("kvr1996: android\n"),
          std::string("kvr2000: android\n"), "== APK fertig: " + project.apk() + "\n",
          std::string("== Handys werden gesucht\nGerät HANDY1: bereit\n== APK wird auf HANDY1 installiert\n"
                      "Installiert. Die App heißt „KVR Collection“.\n")})
        EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
    // The 7 skips "(SHA-1 " itself and 40 is the length of a SHA-1 in hex digits. The hash printed
    // to the user must be the one recorded in the SDK's licence file.
    EXPECT_TRUE(contains(test::read_file(project.root + "/.tools/android/licenses/android-sdk-license"),
                         r.out.substr(r.out.find("(SHA-1 ") + 7, 40)));

    const std::vector<std::string> entries = project.apk_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "AndroidManifest.xml");
    EXPECT_TRUE(contains(test::read_file(project.adb_log()), "\"install\", \"-r\", \"" + project.apk() + "\""));

    // Once everything is there a second run goes straight to the build.
    const auto again = run({}, "");
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_FALSE(contains(again.out, "geladen"));
    EXPECT_TRUE(contains(again.out, "Hinweis: Kein Handy gefunden.")) << again.out;
}

TEST_F(AndroidConsoleBuild, PhonesThatAreNotReadyAndAFailedInstallation) {
    // Accepts, downloads and builds once with no phone attached, so the cases below can leave out
    // the licence option and differ just in their devices.
    ASSERT_EQ(run({"--accept-android-license"}, "").exit_code, 0);
    struct Case {
        const char* what;
        std::string devices;
        test::Env extra;
        int exit_code;
        std::string out_tail;
        std::string err;
    };
    // Phones that are not ready, or more than one that is, leave a built APK and exit 0 with a
    // hint. An installation that was started and failed exits 1 and reports on standard error.
    const Case cases[] = {
        {"not authorised", "E1 unauthorized", {}, 0,
         "Gerät E1: Am Handy die Frage „USB-Debugging zulassen?“ bestätigen, dann erneut suchen\n"
         "Hinweis: Kein Handy ist bereit; die Hinweise beim Gerät beachten.\n", ""},
        {"two ready phones", "A1 device;B2 device", {}, 0,
         "Gerät A1: bereit\nGerät B2: bereit\nHinweis: mehrere Handys bereit; bitte nur eins anschließen oder im "
         "Fenster installieren (--android-page 3)\n", ""},
        {"the phone refuses", "A1 device", {{"KVR_FAKE_ADB_INSTALL", "refuse"}}, 1,
         "== APK wird auf A1 installiert\n",
         "Fehler: Installation auf A1 fehlgeschlagen: adb: failed to install " + project.apk() +
             ": Failure [INSTALL_FAILED_INVALID_APK]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Env env = project.env(c.devices);
        env.insert(env.end(), c.extra.begin(), c.extra.end());
        auto r = android_console({"--project-root", project.root}, env);
        EXPECT_EQ(r.exit_code, c.exit_code);
        // Must stop the case when the output is too short: the subtraction in the next check is
        // unsigned and would wrap to a huge offset, making substr throw.
        ASSERT_GE(r.out.size(), c.out_tail.size()) << r.out;
        // Compares the end of the output exactly, since the build lines before it are not the
        // subject here.
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_tail.size()), c.out_tail) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    // Without adb the APK is still built: a hint, exit 0.
    for (const char* adb : {"/usr/bin/adb", "/bin/adb"})
        if (std::filesystem::exists(adb)) GTEST_SKIP() << "this machine has an adb of its own";
    test::Env no_adb = project.env("");
    no_adb[0].second = "/usr/bin:/bin";
    const auto r = android_console({"--project-root", project.root}, no_adb);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Hinweis: keine Installation per USB: adb nicht gefunden")) << r.out;
}

TEST_F(AndroidConsoleBuild, DiscChecksumAndMissingGames) {
    // Points one game at an image with an unknown checksum; the other game keeps its disc, yet the
    // whole build is expected to fail with 3 and leave no APK.
    test::write_file(project.root + "/play/games/kvr2000/disc.cfg", project.discs + "/unknown.iso\n");
    const auto refused = run({"--accept-android-license"});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_TRUE(contains(refused.out, "  mit --skip-hash-check trotzdem versuchen\n")) << refused.out;
    EXPECT_TRUE(contains(refused.err, "== APK-Bau fehlgeschlagen (Exit 3), Log: " + project.root +
                                          "/play/android/build.log\n"))
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(fs_path(project.apk())));

    // The same disc.cfg is still in place, so success here comes from the option alone. The
    // licence was accepted in the run before.
    const auto skipped = run({"--skip-hash-check"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;

    std::error_code ec;
    // Comes last because it removes the disc.cfg files the earlier runs need. With no game left
    // the launcher stops with 1 before building.
    std::filesystem::remove_all(fs_path(project.root + "/play/games"), ec);
    const auto none = run({});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err,
              "Fehler: kein Spiel eingerichtet (play/games/<id>/disc.cfg fehlt); zuerst die Spiele mit --setup "
              "bauen\n");
}

}  // namespace
}  // namespace kvr
