// The console setup's output for a person and for a script: on a terminal
// (a pseudo-terminal, through run_in_pty.py beside this file) one line per
// game that updates in place with the German phase name and a percentage, the
// path of a missing disc image and how to start the launcher afterwards;
// into a pipe the lines scripts read, byte for byte as they always were.
// The real launcher runs against a copy of the demo project whose build
// script is replaced by one that reports a fixed sequence of events.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kDemo = std::string(KVR_SOURCE_DIR) + "/examples/demo-project";
const std::string kPty = std::string(KVR_SOURCE_DIR) + "/tests/setup/run_in_pty.py";

// A build script that prints the given events, one JSON object per line.
std::string script(const std::vector<std::string>& events) {
    std::string s = "import sys\n";
    for (const auto& e : events) s += "print('" + e + "', flush=True)\n";
    return s;
}

const std::vector<std::string> kManyEvents = {
    R"({"event":"phase","game":"kvr1996","phase":"configure"})",
    R"({"event":"progress","game":"kvr1996","phase":"configure","done":1,"total":4})",
    R"({"event":"progress","game":"kvr1996","phase":"configure","done":2,"total":4})",
    R"({"event":"phase","game":"kvr1996","phase":"build"})",
    R"({"event":"progress","game":"kvr1996","phase":"build","done":1,"total":3})",
    R"({"event":"progress","game":"kvr1996","phase":"build","done":1,"total":3})",
    R"({"event":"progress","game":"kvr1996","phase":"build","done":3,"total":3})",
    R"({"event":"phase","game":"kvr1996","phase":"done"})",
    R"({"event":"phase","game":"kvr2000","phase":"generate"})",
    R"({"event":"progress","game":"kvr2000","phase":"generate","done":5,"total":10})",
    R"({"event":"error","message":"Warnung: wenig Speicher"})",
    R"({"event":"progress","game":"kvr2000","phase":"generate","done":10,"total":10})",
    R"({"event":"phase","game":"kvr2000","phase":"done"})",
    R"({"event":"result","ok":true})",
};

// One progress event only: the two-second rule of the plain lines then
// prints it whatever the machine's speed.
const std::vector<std::string> kFewEvents = {
    R"({"event":"phase","game":"kvr1996","phase":"configure"})",
    R"({"event":"progress","game":"kvr1996","phase":"configure","done":1,"total":4})",
    R"({"event":"phase","game":"kvr1996","phase":"build"})",
    R"({"event":"error","message":"Compiler warnt"})",
    R"({"event":"phase","game":"kvr1996","phase":"done"})",
    R"({"event":"result","ok":true})",
};

// What a terminal receives for one game's line: each text is written over the
// one before it, with blanks over what a longer one left.
std::string updating_line(const std::vector<std::string>& texts) {
    std::string out;
    size_t old = 0;
    for (const auto& t : texts) {
        out += "\r" + t + std::string(old > t.size() ? old - t.size() : 0, ' ');
        old = t.size();
    }
    return out + "\n";
}

std::string after(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    return at == std::string::npos ? std::string("<missing: " + marker + ">") : text.substr(at + marker.size());
}
std::string before(const std::string& text, const std::string& marker) { return text.substr(0, text.find(marker)); }

class ConsoleOutput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (kIsWindows) return;
        discs_ = std::make_unique<test::TempDir>();
        const auto r = test::run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py",
                                          discs_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { discs_.reset(); }

    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "needs python3 on PATH and a pseudo-terminal";
        root_ = tmp_ / "proj";
        std::error_code ec;
        fs::create_directories(fs_path(root_), ec);
        fs::copy(fs_path(kDemo), fs_path(root_), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        for (const char* junk : {"/play", "/.tools", "/games/kvr1996/build-release", "/games/kvr2000/build-release"})
            fs::remove_all(fs_path(root_ + junk), ec);
    }

    void use_build_script(const std::vector<std::string>& events) {
        test::write_file(root_ + "/tools/build_all.py", script(events));
    }

    Args args(const Args& extra) const {
        Args a{KVR_LAUNCHER_EXE, "--setup", "--project-root", root_, "--allow-download"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    test::ProcessResult in_pipe(const Args& extra) const { return test::run_process(args(extra), env_, tmp_.path()); }

    test::ProcessResult on_terminal(const Args& extra) const {
        Args a{"python3", kPty, tmp_ / "out.txt", tmp_ / "err.txt"};
        const Args launcher = args(extra);
        a.insert(a.end(), launcher.begin(), launcher.end());
        test::ProcessResult r = test::run_process(a, env_, tmp_.path());
        EXPECT_EQ(r.err, "") << "the pseudo-terminal helper failed";
        r.out = test::read_file(tmp_ / "out.txt");
        r.err = test::read_file(tmp_ / "err.txt");
        return r;
    }

    static std::string disc(const std::string& name) { return discs_->path() + "/" + name; }

    test::TempDir tmp_;
    std::string root_;
    std::vector<std::pair<std::string, std::string>> env_{{"KVR_DEMO_BUILD_SECONDS", "0"}};
    static std::unique_ptr<test::TempDir> discs_;
};

std::unique_ptr<test::TempDir> ConsoleOutput::discs_;

TEST_F(ConsoleOutput, OnATerminalEachGameHasOneUpdatingLine) {
    use_build_script(kManyEvents);
    const auto r = on_terminal({"--kvr1996", disc("kvr1996.iso")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string build = after(r.out, "== Bauen (Log: " + root_ + "/play/setup.log)\n");
    const std::string launcher = path_utf8(fs::canonical(fs_path(KVR_LAUNCHER_EXE)));
    const std::string expected =
        updating_line({"kvr1996: Build wird vorbereitet", "kvr1996: Build wird vorbereitet 25 %",
                       "kvr1996: Build wird vorbereitet 50 %", "kvr1996: Kompilieren", "kvr1996: Kompilieren 33 %",
                       "kvr1996: Kompilieren 100 %", "kvr1996: Fertig"}) +
        // The error ends the line before it goes to standard error.
        updating_line({"kvr2000: Code wird aus der Disc erzeugt", "kvr2000: Code wird aus der Disc erzeugt 50 %"}) +
        updating_line({"kvr2000: Code wird aus der Disc erzeugt 100 %", "kvr2000: Fertig"}) +
        "== Setup fertig: " + root_ + "/play/games\n" +
        "Zum Spielen den Launcher starten: " + launcher + " --project-root " + root_ + "\n";
    EXPECT_EQ(build, expected);
    EXPECT_EQ(r.err, "Warnung: wenig Speicher\n");
}

TEST_F(ConsoleOutput, InAPipeTheLinesStayAsTheyWere) {
    use_build_script(kFewEvents);
    const auto piped = in_pipe({"--kvr1996", disc("kvr1996.iso")});
    ASSERT_EQ(piped.exit_code, 0) << piped.out << piped.err;
    // Head: the project folder, then the toolchain's tenths as the demo
    // script reports them.
    const std::string head = "== Projektordner: " + root_ + "\n== Werkzeugpaket wird geladen\n";
    ASSERT_EQ(piped.out.rfind(head, 0), 0u) << piped.out;
    const std::string tenths = before(after(piped.out, head), "kvr1996: ");
    EXPECT_TRUE(std::regex_match(tenths, std::regex("(  [0-9]+ %\n)*"))) << tenths;
    EXPECT_EQ(after(piped.out, head + tenths),
              "kvr1996: Kalvaro (SLES-04417) erkannt\n"
              "== Bauen (Log: " + root_ + "/play/setup.log)\n"
              "kvr1996: configure\n"
              "kvr1996: configure 1/4\n"
              "kvr1996: build\n"
              "kvr1996: done\n"
              "== Setup fertig: " + root_ + "/play/games\n");
    EXPECT_EQ(piped.err, "Compiler warnt\n");

    // On a terminal the steps before the build are the same lines.
    fs::remove_all(fs_path(root_ + "/play"));
    fs::remove_all(fs_path(root_ + "/.tools"));
    const auto shown = on_terminal({"--kvr1996", disc("kvr1996.iso")});
    ASSERT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    EXPECT_EQ(before(shown.out, "== Bauen"), before(piped.out, "== Bauen"));
}

TEST_F(ConsoleOutput, AMissingImageIsNamedOnATerminal) {
    use_build_script(kFewEvents);
    const std::string missing = tmp_ / "fehlt.cue";
    const auto piped = in_pipe({"--kvr1996", missing});
    EXPECT_EQ(piped.exit_code, 3);
    const std::string plain = "kvr1996: Datei nicht gefunden\n";
    ASSERT_GE(piped.out.size(), plain.size());
    EXPECT_EQ(piped.out.substr(piped.out.size() - plain.size()), plain) << piped.out;
    EXPECT_EQ(piped.err, "");

    const auto shown = on_terminal({"--kvr1996", missing});
    EXPECT_EQ(shown.exit_code, 3);
    const std::string named = "kvr1996: Datei nicht gefunden: " + missing + "\n";
    ASSERT_GE(shown.out.size(), named.size());
    EXPECT_EQ(shown.out.substr(shown.out.size() - named.size()), named) << shown.out;
    EXPECT_EQ(shown.err, "");
}

}  // namespace
}  // namespace kvr
