// The console setup end to end: the real launcher executable with --setup,
// run as a child against a copy of the demo project folder and the demo disc
// images. Cases that need a misbehaving script replace one script of the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_events.h"
#include "setup/setup_files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Source of the copies and read from only: a test changes files in its own copy, so runs do not
// affect each other or the source tree.
const std::string kDemo = std::string(KVR_SOURCE_DIR) + "/examples/demo-project";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One line of text ends with "\n"; the last line of a stream.
std::string last_line(const std::string& text) {
    // Without this check, size() - 1 would wrap around for an empty stream.
    if (text.empty()) return {};
    const auto end = text.size() - 1;
    // The search starts one character before the closing newline, otherwise that newline would be
    // found itself. For "a\nb\n" end is 3, the search from 2 finds index 1, and the result is
    // "b\n". With no earlier newline the whole text is the last line.
    const auto start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// Fixture that runs the launcher as a child process. The disc images are made once and shared by
// the whole suite, so tests must leave them unchanged. The project copy and the working folder
// belong to one test, which may change them freely.
class ConsoleSetup : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created before the Windows return because disc() dereferences it there too: the
        // command-line cases need image paths, though not the images behind them.
        discs_ = std::make_unique<test::TempDir>();
        if (kIsWindows) return;  // no python3 there: only the command-line cases run
        const auto r = test::run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py",
                                          discs_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // Frees the shared folder object at the end of the suite instead of leaving it to static
    // destruction.
    static void TearDownTestSuite() { discs_.reset(); }

    void SetUp() override {
        root_ = tmp_ / "proj";
        // A failed assertion in copy_demo during SetUp keeps gtest from running the test body on a
        // half-copied project.
        copy_demo(root_);
    }

    // A clean copy of the demo project (no build trees, installs or tools of earlier runs).
    static void copy_demo(const std::string& to) {
        std::error_code ec;
        fs::create_directories(fs_path(to), ec);
        fs::copy(fs_path(kDemo), fs_path(to), fs::copy_options::recursive, ec);
        // Only the result of the copy is asserted. The error code is reused below, where a folder
        // that does not exist is no error for remove_all, so a source tree that was never built
        // works as well.
        ASSERT_FALSE(ec) << ec.message();
        // Old results would spoil the tests: RejectedImagesExitThree takes the absence of
        // play/setup.log as proof that no build started, and other tests read disc.cfg files below
        // play.
        fs::remove_all(fs_path(to + "/play"), ec);
        fs::remove_all(fs_path(to + "/.tools"), ec);
        for (const char* id : {"kvr1996", "kvr2000"})
            for (const char* b : {"build-release", "build-dev"}) fs::remove_all(fs_path(to + "/games/" + id + "/" + b), ec);
    }

    // The demo scripts need python3 on PATH, which the Windows build does not use.
    static bool no_demo() { return kIsWindows; }

    // Only joins the path and does not check that the image exists. Valid between SetUpTestSuite
    // and TearDownTestSuite, while discs_ is set.
    static std::string disc(const std::string& name) { return discs_->path() + "/" + name; }

    // Replaces a script of the project copy with a small Python program.
    void replace_script(const std::string& rel, const std::string& python_body) {
        // The import goes in front of the body, so the short scripts can use sys.exit and sys.argv
        // directly. The path is relative to this test's copy, and the next test starts with the
        // original script again.
        test::write_file(root_ + "/" + rel, "import sys\n" + python_body);
    }

    // Runs the launcher with --setup and waits for its result. An empty root stands for the test's
    // own copy. The child works in tmp_, which is why relative arguments such as "bios.bin" are
    // resolved there and not in the project folder.
    test::ProcessResult setup(const Args& extra, const std::string& root = {}) {
        Args args{KVR_LAUNCHER_EXE, "--setup", "--project-root", root.empty() ? root_ : root};
        args.insert(args.end(), extra.begin(), extra.end());
        return console_text(test::run_process(args, env_, tmp_.path()));
    }

    // A Windows console program writes its line ends as "\r\n".
    static test::ProcessResult console_text(test::ProcessResult r) {
        // Elsewhere the output is compared byte for byte, so a stray carriage return would make a
        // test fail.
        if (!kIsWindows) return r;
        for (std::string* s : {&r.out, &r.err}) {
            std::string t;
            // Drops a carriage return only if a newline follows directly: "a\r\r\n" becomes
            // "a\r\n", and one at the very end of the text stays.
            for (size_t i = 0; i < s->size(); ++i)
                if (!((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n')) t += (*s)[i];
            *s = t;
        }
        return r;
    }

    // Parent of the project copy and of extra files such as spiel.iso, and the current folder of
    // the child.
    test::TempDir tmp_;
    std::string root_;
    // Extra environment for each setup() run. A test that adds a variable has to do so before
    // calling setup(), as NoPythonOnPathExitsOne does with PATH.
    std::vector<std::pair<std::string, std::string>> env_{{"KVR_DEMO_BUILD_SECONDS", "0"}};
    static std::unique_ptr<test::TempDir> discs_;
};

// Null until SetUpTestSuite fills it.
std::unique_ptr<test::TempDir> ConsoleSetup::discs_;

// The full good path. The beginning and the end of the output are compared exactly, the middle
// only by parts, because the progress lines between them vary.
TEST_F(ConsoleSetup, BuildsBothGamesAndInstallsThem) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.cue"), "--kvr2000", disc("kvr2000.iso")});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = "== Projektordner: " + root_ +
                             "\n"
                             "== Werkzeugpaket wird geladen\n";
    // substr shortens the range if there is less output, so a short output gives a readable
    // mismatch instead of an exception.
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    const std::string discs_and_build = "kvr1996: Kalvaro (SLES-04417) erkannt\n"
                                        "kvr2000: Kalvaro 2 (SLES-05826) erkannt\n"
                                        "== Bauen (Log: " +
                                        root_ + "/play/setup.log)\n";
    // Both verdicts and the build heading form one string, so this also checks their order and
    // that no other line comes between them.
    EXPECT_TRUE(contains(r.out, discs_and_build)) << r.out;
    EXPECT_TRUE(contains(r.out, "kvr1996: build\n")) << r.out;   // phase lines of the build
    EXPECT_TRUE(contains(r.out, "  100 %\n")) << r.out;         // toolchain progress
    // Build progress is shown at most every two seconds, the first one at once.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nkvr1996: [a-z-]+ [0-9]+/[0-9]+\n"))) << r.out;
    EXPECT_EQ(last_line(r.out), "== Setup fertig: " + root_ + "/play/games\n");

    // The build got the images as absolute paths and installed both games.
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr1996"), disc("kvr1996.cue"));
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr2000"), disc("kvr2000.iso"));
    std::string last = last_line(test::read_file(root_ + "/play/setup.log"));
    // Must be fatal: pop_back on an empty string is undefined. The newline is removed because
    // parse_event is given the bare line.
    ASSERT_FALSE(last.empty());
    last.pop_back();
    EXPECT_EQ(parse_event(last).kind, EventKind::result) << last;
}

TEST_F(ConsoleSetup, CommandLineErrorsExitTwo) {
    struct Case {
        const char* what;
        Args args;
        std::string err;
    };
    const Case cases[] = {
        {"no disc", {}, "Fehler: mindestens eine Disc angeben (--kvr1996 <disc>, --kvr2000 <disc>)\n"},
        {"disc option without path", {"--kvr1996"}, "Fehler: --kvr1996 braucht einen Disc-Pfad\n"},
        {"bad build type", {"--kvr1996", disc("kvr1996.iso"), "--build-type", "debug"},
         "Fehler: --build-type release|dev\n"},
        // An unknown option is reported once, as an error of the run.
        {"every error, in order", {"--jobs", "0", "--gibts-nicht", "--build-type", "Dev"},
         "Fehler: --jobs braucht eine Zahl > 0\nFehler: unbekannte Option --gibts-nicht\n"
         "Fehler: --build-type release|dev\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = setup(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // A folder without tools/build_all.py is no project folder, even an explicit one.
    const auto r = setup({"--kvr1996", disc("kvr1996.iso")}, tmp_.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "Fehler: Projektordner nicht gefunden (tools/build_all.py)\n");
}

TEST_F(ConsoleSetup, AndroidConsoleModeRefuses) {
    const std::string android_refusal = kIsWindows ? "Fehler: die Android-APK lässt sich nur unter Linux bauen\n"
                                                   : "Fehler: Projektordner nicht gefunden (tools/build_all.py)\n";
    struct Case {
        Args args;
        std::string err;
    };
    const Case cases[] = {
        {{"--gibts-nicht"}, "Fehler: unbekannte Option --gibts-nicht\n"},
        {{"--kvr1996", "x.iso"}, "Fehler: --setup-android nimmt die Discs aus dem PC-Setup, keine --kvr1996/--kvr2000\n"},
        // The APK is built on Linux only; the launcher of the build tree has no project folder around it.
        {{"--accept-android-license"}, android_refusal},
        // --setup-android wins over --setup
        {{"--setup"}, android_refusal},
    };
    for (const auto& c : cases) {
        Args args{KVR_LAUNCHER_EXE, "--setup-android"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = console_text(test::run_process(args));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// A rejected image is a verdict, not a program error: it goes to standard output, standard error
// stays empty, and the exit code is 3.
TEST_F(ConsoleSetup, RejectedImagesExitThree) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    struct Case {
        const char* what;
        Args args;
        std::string verdicts;  // standard output after the tool steps
    };
    // In the case with two discs the image for kvr2000 is right, but the output has to end with
    // the verdict for kvr1996. A later line for the good disc would break the comparison of the
    // tail.
    const Case cases[] = {
        {"missing image", {"--kvr1996", tmp_ / "fehlt.cue"}, "kvr1996: Datei nicht gefunden\n"},
        {"a folder is no image", {"--kvr1996", tmp_.path()}, "kvr1996: Datei nicht gefunden\n"},
        {"first game's image for the second game", {"--kvr2000", disc("kvr1996.iso")},
         "kvr2000: Falsches Spiel: das ist Kalvaro\n"},
        {"second game's image for the first game, after a good first disc",
         {"--kvr1996", disc("kvr2000.cue"), "--kvr2000", disc("kvr2000.iso")},
         "kvr1996: Falsches Spiel: das ist Kalvaro 2\n"},
        {"unknown image", {"--kvr1996", disc("unknown.iso")},
         "kvr1996: Unbekanntes Image: Prüfsumme passt nicht\n  mit --skip-hash-check trotzdem versuchen\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Args args{"--allow-download"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = setup(args);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_EQ(r.err, "");
        // Fatal because the subtraction in the next check would wrap around for a shorter output,
        // and substr would throw.
        ASSERT_GE(r.out.size(), c.verdicts.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.verdicts.size()), c.verdicts) << r.out;
        // No heading and no log file: the build must not have started. All cases share one project
        // copy, so a log left by an earlier case would be noticed too.
        EXPECT_FALSE(contains(r.out, "== Bauen"));
        EXPECT_FALSE(fs::exists(fs_path(root_ + "/play/setup.log")));
    }
}

TEST_F(ConsoleSetup, UnknownImageIsBuiltWithSkipHashCheck) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    const auto r = setup({"--allow-download", "--skip-hash-check", "--kvr1996", disc("unknown.iso")});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The build heading has to follow the verdict directly. The hint about --skip-hash-check,
    // which RejectedImagesExitThree expects at this place, must therefore be missing once the
    // option is given.
    EXPECT_TRUE(contains(r.out, "kvr1996: Unbekanntes Image: Prüfsumme passt nicht\n== Bauen (Log: ")) << r.out;
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr1996"), disc("unknown.iso"));
}

TEST_F(ConsoleSetup, ChdImageIsLeftToTheBuild) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // Were the disc check run, this verifier would make it fail.
    replace_script("velkor/velkor_cli.py", "print('verifier ran')\nsys.exit(1)\n");
    // The demo build refuses a CHD without --skip-hash-check: its own code 3.
    const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.chd")});
    EXPECT_TRUE(contains(r.out, "kvr1996: CHD-Abbild: wird beim Bauen geprüft\n== Bauen (Log: ")) << r.out;
    EXPECT_EQ(r.exit_code, 3);
    // The summary line tells this code 3 from that of a rejected image, which leaves standard
    // error empty. Only the last line is compared, since the build may report errors of its own
    // before it.
    EXPECT_EQ(last_line(r.err), "== Setup fehlgeschlagen (Exit 3), Log: " + root_ + "/play/setup.log\n");
}

TEST_F(ConsoleSetup, FailingDiscCheckExitsOne) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // The script itself ends normally with status 0, so the "Exit 2" in the message comes from the
    // code in its result event. The text of the error event is not expected on standard error, and
    // setup ends with 1, not with the verifier's code.
    replace_script("velkor/velkor_cli.py",
                   "print('{\"event\":\"error\",\"message\":\"Prüfer kaputt\"}')\n"
                   "print('{\"event\":\"result\",\"ok\":false,\"code\":2}')\n");
    const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.iso")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(last_line(r.out), "kvr1996: Prüfung fehlgeschlagen\n");
    EXPECT_EQ(r.err, "Fehler: verify-disc endete mit Exit 2\n");
}

TEST_F(ConsoleSetup, BuildOutcomeDecidesTheExitCode) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    struct Case {
        const char* what;
        std::string script;
        int outcome;    // shown in the summary
        int exit_code;  // as a shell sees it
        std::string err_before_summary;
    };
    // A POSIX parent sees only 8 bits of an exit status: 256 would read as
    // success, so there an outcome beyond 1 to 255 exits with 1.
    const int wide = kIsWindows ? 256 : 1;
    const Case cases[] = {
        {"exit 0 without result", "print('{\"event\":\"phase\",\"game\":\"kvr1996\",\"phase\":\"build\"}')\n", 1, 1,
         ""},
        {"own result code with errors",
         "print('{\"event\":\"error\",\"message\":\"Compiler kaputt\"}')\n"
         "print('Traceback (most recent call last):')\n"
         "print('{\"event\":\"result\",\"ok\":false,\"code\":5}')\nsys.exit(0)\n",
         5, 5, "Compiler kaputt\n"},
        {"crash without result", "sys.stderr.write('boom\\n')\nsys.exit(9)\n", 9, 9, ""},
        // os.system's return value for a command that exited with 1
        {"result code 256", "print('{\"event\":\"result\",\"ok\":false,\"code\":256}')\n", 256, wide, ""},
        {"result code 512", "print('{\"event\":\"result\",\"ok\":false,\"code\":512}')\n", 512, kIsWindows ? 512 : 1,
         ""},
        {"negative result code", "print('{\"event\":\"result\",\"ok\":false,\"code\":-2}')\n", -2,
         kIsWindows ? -2 : 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replace_script("tools/build_all.py", c.script);
        const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.iso")});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, c.err_before_summary + "== Setup fehlgeschlagen (Exit " + std::to_string(c.outcome) +
                             "), Log: " + root_ + "/play/setup.log\n");
        // Every line of the build is in the log, whatever the console showed.
        const std::string log = test::read_file(root_ + "/play/setup.log");
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n');
    }
}

// The build runs in a process group of its own, out of reach of the
// terminal's Ctrl+C; the console setup passes such a request on to it.
TEST_F(ConsoleSetup, InterruptOfTheConsoleSetupEndsTheBuild) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    replace_script("tools/build_all.py",
                   "import json, os, time\n"
                   "print(json.dumps({'event': 'error', 'message': 'pid %d' % os.getpid()}), flush=True)\n"
                   "time.sleep(60)\n");
    test::ChildProcess launcher;
    ASSERT_TRUE(launcher.start({KVR_LAUNCHER_EXE, "--setup", "--project-root", root_, "--allow-download", "--kvr1996",
                                disc("kvr1996.iso")},
                               env_, tmp_.path()));
    ASSERT_TRUE(launcher.wait_for_err("pid ", 60000)) << launcher.err();
    const std::string err = launcher.err();
    const long build = std::stol(err.substr(err.find("pid ") + 4));
    ASSERT_GT(build, 0);
    launcher.terminate(20000);  // SIGTERM, as a terminal's hang-up or a kill would send
    // Gone, or a zombie that waits for the system to reap it.
    auto ended = [&] {
        const std::string stat = test::read_file("/proc/" + std::to_string(build) + "/stat");
        const auto close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    };
    bool gone = false;
    for (int i = 0; i < 2000 && !(gone = ended()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone) << "the build outlived the console setup";
}

// Setup shows a phase event as "game: phase". The fake build puts its arguments into the phase
// text, which makes the command line readable in the console output.
TEST_F(ConsoleSetup, BuildGetsTheRequestedOptions) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // A build script that reports its own command line.
    replace_script("tools/build_all.py",
                   "import json\nprint(json.dumps({'event':'log','message':' '.join(sys.argv[1:])}))\n"
                   "print(json.dumps({'event':'phase','game':'kvr1996','phase':' '.join(sys.argv[1:])}))\n"
                   "print(json.dumps({'event':'result','ok':True}))\n");
    test::write_file(tmp_ / "bios.bin", "bios");
    // A plain copy under another name is still recognised, because its content is unchanged.
    fs::copy_file(fs_path(disc("kvr1996.iso")), fs_path(tmp_ / "spiel.iso"));
    // Relative paths are made absolute against the current folder and
    // normalised lexically ("unter" does not exist).
    const auto ok = setup({"--allow-download", "--kvr1996", "./unter/../spiel.iso", "--jobs", "3", "--build-type",
                           "dev", "--bios", "bios.bin"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    // The path "./unter/../spiel.iso" has to arrive as tmp_ plus "/spiel.iso". The leading
    // "kvr1996: " belongs to the phase line, and the arguments start after it.
    const std::string expected = "kvr1996: --kvr1996 " + tmp_.path() + "/spiel.iso --install " + root_ +
                                 "/play --no-launcher --json-progress --stop-on-stdin-eof --jobs 3 --build-type dev "
                                 "--bios " + tmp_.path() + "/bios.bin\n";
    EXPECT_TRUE(contains(ok.out, expected)) << ok.out;
}

TEST_F(ConsoleSetup, MissingToolsExitOne) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // Without --allow-download the toolchain of the demo is a blocking gap.
    const auto check = test::run_process({"python3", root_ + "/tools/kvr_tools.py", "check"});
    // Stays without a url unless the check reports a missing toolchain, and the assertion after
    // the loop relies on that. The expected text is built from this report, so it follows changes
    // to the demo package.
    SetupEvent toolchain;
    for (size_t at = 0; at < check.out.size();) {
        // One event per line: the newline is left out of the parsed text, and the next search
        // starts behind it.
        const auto nl = check.out.find('\n', at);
        const SetupEvent e = parse_event(check.out.substr(at, nl - at));
        if (e.kind == EventKind::missing && e.id == "toolchain") toolchain = e;
        at = nl + 1;
    }
    ASSERT_FALSE(toolchain.url.empty()) << check.out;
    ASSERT_LT(toolchain.size, 500000) << "the demo package is tiny; its size rounds to 0 MB";
    const auto r = setup({"--kvr1996", disc("kvr1996.iso")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Fehlt: " + toolchain.name + "\n  " + toolchain.hint + "\n  Download: " + toolchain.url +
                         " (0 MB), mit --allow-download laden\n");
    // Only the project heading: the run stops before any download or disc check.
    EXPECT_EQ(r.out, "== Projektordner: " + root_ + "\n");
}

TEST_F(ConsoleSetup, ToolCheckReportsAndFailures) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    struct Case {
        const char* what;
        std::string script;
        int exit_code;
        // What follows the project heading on standard output. Since the whole output is compared,
        // an unexpected download heading would be noticed.
        std::string out_tail;
        std::string err;
    };
    // Of several error events the last one is quoted, so "zuletzt" appears and "erst" does not.
    // Exit 0 without a result is reported as Exit 1. Being downloadable does not help the sdk
    // entry: it still stops the run, as only the toolchain is fetched in advance. Its 2500000
    // bytes are shown as 2 MB.
    const Case cases[] = {
        {"check failed without a blocking report",
         "print('{\"event\":\"error\",\"message\":\"erst\"}')\nprint('{\"event\":\"error\",\"message\":\"zuletzt\"}')\n"
         "sys.exit(4)\n",
         1, "", "Fehler: Werkzeugprüfung fehlgeschlagen (Exit 4): zuletzt\n"},
        {"check failed silently", "sys.exit(4)\n", 1, "", "Fehler: Werkzeugprüfung fehlgeschlagen (Exit 4)\n"},
        {"exit 0 without result counts as failed", "pass\n", 1, "",
         "Fehler: Werkzeugprüfung fehlgeschlagen (Exit 1)\n"},
        // With --allow-download a downloadable toolchain is fetched later, not reported.
        {"blocking tool without download",
         "print('{\"event\":\"missing\",\"id\":\"cc\",\"name\":\"C-Compiler\",\"hint\":\"bitte gcc installieren\","
         "\"blocking\":true}')\nprint('{\"event\":\"missing\",\"id\":\"toolchain\",\"name\":\"Paket\",\"hint\":\"h\","
         "\"blocking\":true,\"download\":{\"url\":\"http://127.0.0.1/x.zip\",\"size\":2500000}}')\nsys.exit(2)\n",
         1, "", "Fehlt: C-Compiler\n  bitte gcc installieren\n"},
        {"blocking tool with download",
         "print('{\"event\":\"missing\",\"id\":\"sdk\",\"name\":\"SDK\",\"hint\":\"h\",\"blocking\":true,"
         "\"download\":{\"url\":\"http://127.0.0.1/x.zip\",\"size\":2500000}}')\nsys.exit(2)\n",
         1, "", "Fehlt: SDK\n  h\n  Download: http://127.0.0.1/x.zip (2 MB), mit --allow-download laden\n"},
        {"non-blocking hints go on",
         "print('{\"event\":\"missing\",\"id\":\"cmake\",\"name\":\"CMake\",\"hint\":\"schneller mit CMake\"}')\n"
         "print('{\"event\":\"missing\",\"id\":\"x\",\"name\":\"X\",\"hint\":\"y\",\"download\":{\"url\":\"http://127.0.0.1/x\"}}')\n"
         "print('{\"event\":\"result\",\"ok\":true}')\n",
         3, "Hinweis: CMake – schneller mit CMake\nHinweis: X – y\n  Download beim Bauen: http://127.0.0.1/x\n"
            "kvr2000: Falsches Spiel: das ist Kalvaro\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replace_script("tools/kvr_tools.py", c.script);
        // The image belongs to the other game, so a case that passes the tool check ends with code
        // 3 at the disc check and no build output has to be matched.
        const auto r = setup({"--allow-download", "--kvr2000", disc("kvr1996.iso")});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "== Projektordner: " + root_ + "\n" + c.out_tail);
    }
}

TEST_F(ConsoleSetup, FolderRulesAreAllReported) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // Over 80 characters and with an umlaut: both rules fail, in this order.
    const std::string deep = tmp_ / ("Spiele-Sammlung-\xC3\xBC" + std::string(80, 'x'));
    // The folder name alone has 16 + 1 + 80 = 97 characters, so the length rule fails wherever the
    // temporary folder lies.
    copy_demo(deep);
    const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.iso")}, deep);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Fehler: Ordnerpfad zu lang (höchstens 80 Zeichen); bitte in einen kurzen Ordner wie C:\\Spiele\\KVR "
              "entpacken\n"
              "Fehler: Umlaute oder Sonderzeichen im Ordnerpfad (" +
                  deep + "); velkor kann so nicht bauen. Bitte in einen Ordner nur mit A–Z, 0–9, Leerzeichen entpacken\n");
}

TEST_F(ConsoleSetup, FailingToolchainDownloadExitsOne) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // A damaged package: its checksum no longer matches the tool check's report.
    test::write_file(root_ + "/toolchain/kvr-demo-toolchain.zip", "kaputt");
    const auto r = setup({"--allow-download", "--kvr1996", disc("kvr1996.iso")});
    EXPECT_EQ(r.exit_code, 1);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(r.out.rfind("== Projektordner: " + root_ + "\n== Werkzeugpaket wird geladen\n", 0), 0u) << r.out;
    EXPECT_EQ(last_line(r.err).rfind("Fehler: Werkzeugpaket nicht geladen (Exit ", 0), 0u) << r.err;
    // No line for the disc: the toolchain has to be there before images are checked.
    EXPECT_FALSE(contains(r.out, "kvr1996:"));
}

TEST_F(ConsoleSetup, NoPythonOnPathExitsOne) {
    if (no_demo()) GTEST_SKIP() << "needs python3 on PATH";
    // tmp_ holds no python3, so the child's search through PATH finds nothing.
    env_.emplace_back("PATH", tmp_.path());
    const auto r = setup({"--kvr1996", disc("kvr1996.iso")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Fehler: Python 3 nicht gefunden (kein python3 im PATH)\n"
              "  Bitte python3 mit der Paketverwaltung des Systems installieren, zum Beispiel: sudo apt install "
              "python3\n");
    // Not even the project heading appears, so Python is looked for before anything is printed.
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace kvr
