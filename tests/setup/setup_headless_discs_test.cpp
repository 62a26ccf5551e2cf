// The console setup's disc additions end to end, with the real launcher
// executable against a copy of the demo project: pre-check reasons before
// the verifier, --discs-dir, and the support report after a failed build.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "platform/user_places.h"
#include "setup/setup_files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Serves only as the source of copies; the runs write into the copy and never here.
const std::string kDemo = std::string(KVR_SOURCE_DIR) + "/examples/demo-project";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The demo images are made once for the whole suite and shared through discs_, while each test
// gets its own project copy below tmp_. A test that needs an image in a certain place or company
// copies it there first.
class ConsoleDiscs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        discs_ = std::make_unique<test::TempDir>();
        // On Windows the folder stays empty, which does no harm because SetUp skips the tests
        // there.
        if (kIsWindows) return;
        const auto r = test::run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py",
                                          discs_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { discs_.reset(); }

    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test meets the missing
        // images.
        if (kIsWindows) GTEST_SKIP() << "the demo scripts run with python3 from PATH";
        root_ = tmp_ / "proj";
        std::error_code ec;
        fs::create_directories(fs_path(root_), ec);
        fs::copy(fs_path(kDemo), fs_path(root_), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        // The demo folder may hold builds, installs or tools from runs made in the source tree.
        // Carried over, they could stand in for work the test expects to see done. Removing a
        // folder that does not exist is no error.
        for (const char* d : {"play", ".tools", "games/kvr1996/build-release", "games/kvr2000/build-release"})
            fs::remove_all(fs_path(root_ + "/" + d), ec);
    }

    // Works only after SetUpTestSuite has filled discs_.
    static std::string disc(const std::string& name) { return discs_->path() + "/" + name; }

    // Each target can be used once per test, because copy_file reports an error when the file
    // exists. A failed ASSERT leaves only this helper, not the test that called it.
    void copy(const std::string& name, const std::string& to) {
        std::error_code ec;
        fs::create_directories(fs_path(to).parent_path(), ec);
        fs::copy_file(fs_path(disc(name)), fs_path(to), ec);
        ASSERT_FALSE(ec) << name;
    }

    // The download is allowed in every run, since the project copy starts without .tools and a
    // missing toolchain would otherwise end the setup before it reaches the discs.
    test::ProcessResult setup(const Args& extra) {
        Args args{KVR_LAUNCHER_EXE, "--setup", "--allow-download", "--project-root", root_};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::run_process(args, {{"KVR_DEMO_BUILD_SECONDS", "0"}}, tmp_.path());
    }

    test::TempDir tmp_;
    std::string root_;
    static std::unique_ptr<test::TempDir> discs_;
};
std::unique_ptr<test::TempDir> ConsoleDiscs::discs_;

// Each image is turned down with exit 3 and a reason that tells the user what to do, and no build
// starts.
TEST_F(ConsoleDiscs, EachFaultyImageGetsItsReasonBeforeTheVerifier) {
    // Only the ZIP signature is real and the rest is filler, so the reason has to be found without
    // unpacking anything.
    test::write_file(tmp_ / "Kalvaro (Europe).zip", "PK\x03\x04" + std::string(300, 'z'));
    // The sheet names kvr1996.bin, which is deliberately not written beside it.
    test::write_file(tmp_ / "ohne/kvr1996.cue", "FILE \"kvr1996.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    // Five sectors of 2048 bytes and 7 more make 10247, the size that the message must quote.
    test::write_file(tmp_ / "kurz.iso", std::string(2048 * 5 + 7, 'k'));
    struct Case {
        std::string image;
        std::string line;
    } const cases[] = {
        {tmp_ / "Kalvaro (Europe).zip",
         "kvr1996: Das ist ein gepacktes Archiv (ZIP). Bitte erst entpacken und die .cue oder .iso wählen.\n"},
        {tmp_ / "ohne/kvr1996.cue",
         "kvr1996: Die .cue-Datei nennt Dateien, die fehlen: kvr1996.bin. Bitte die Spurdateien neben die .cue-Datei "
         "legen.\n"},
        {tmp_ / "kurz.iso",
         "kvr1996: Die Größe von kurz.iso (10247 Bytes) ist kein Vielfaches von 2048 Bytes, der Sektorgröße eines "
         "ISO-Abbilds: die Datei ist unvollständig (abgebrochener Download?).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const auto r = setup({"--kvr1996", c.image});
        EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
        // Without this guard a shorter output would make the subtraction below wrap around, and
        // substr would throw instead of failing the check.
        ASSERT_GE(r.out.size(), c.line.size()) << r.out;
        // Toolchain lines come first, so only the end is compared. The reason being the last line
        // also shows that no verdict follows it.
        EXPECT_EQ(r.out.substr(r.out.size() - c.line.size()), c.line) << r.out;
        EXPECT_FALSE(contains(r.out, "== Bauen"));
    }
}

// The user names the .bin, but the .cue beside it is used, and the output says so.
TEST_F(ConsoleDiscs, ABinIsBuiltThroughItsCueSheet) {
    copy("kvr1996.cue", tmp_ / "d/kvr1996.cue");
    copy("kvr1996.bin", tmp_ / "d/kvr1996.bin");
    const auto r = setup({"--kvr1996", tmp_ / "d/kvr1996.bin"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Hinweis: Neben kvr1996.bin liegt kvr1996.cue; genommen wird die .cue-Datei, denn sie "
                                "beschreibt die Spuren der Disc.\nkvr1996: Kalvaro (SLES-04417) erkannt\n"))
        << r.out;
    // The installed game points to the .cue, so the switch reached the build and was not just
    // announced.
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr1996"), tmp_ / "d/kvr1996.cue");
}

TEST_F(ConsoleDiscs, AFolderWithBothDiscsAmongDecoysBuildsBoth) {
    const std::string d = tmp_ / "Spiele";
    copy("kvr1996.iso", d + "/Kalvaro/kvr1996.iso");
    copy("kvr2000.cue", d + "/Kalvaro 2/kvr2000.cue");
    copy("kvr2000 (Track 1).bin", d + "/Kalvaro 2/kvr2000 (Track 1).bin");
    copy("kvr2000 (Track 2).bin", d + "/Kalvaro 2/kvr2000 (Track 2).bin");
    copy("unknown.iso", d + "/unknown.iso");
    test::write_file(d + "/alt.zip", "PK\x03\x04" + std::string(100, 'z'));
    const auto r = setup({"--discs-dir", d});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Compared as one block, so the order, the count and the closing verdict for each game are all
    // pinned.
    const std::string scan = "== Discs werden gesucht in " + d +
                             "\n"
                             "  [1/4] alt.zip: Das ist ein gepacktes Archiv (ZIP). Bitte erst entpacken und die .cue "
                             "oder .iso wählen.\n"
                             "  [2/4] unknown.iso: Unbekanntes Image: Prüfsumme passt nicht\n"
                             "  [3/4] Kalvaro/kvr1996.iso: Kalvaro (SLES-04417) erkannt\n"
                             "  [4/4] Kalvaro 2/kvr2000.cue: Kalvaro 2 (SLES-05826) erkannt\n"
                             "kvr1996: Kalvaro (SLES-04417) erkannt\n"
                             "kvr2000: Kalvaro 2 (SLES-05826) erkannt\n";
    EXPECT_TRUE(contains(r.out, scan)) << r.out;
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr1996"), d + "/Kalvaro/kvr1996.iso");
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr2000"), d + "/Kalvaro 2/kvr2000.cue");

    // A disc given as well counts over the one found.
    const auto own = setup({"--discs-dir", d, "--kvr1996", disc("kvr1996.cue")});
    // This run uses the same project, where kvr1996 already points to the .iso from the folder.
    // The changed path below therefore proves that the given disc replaced it.
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_EQ(read_disc_cfg(root_ + "/play/games/kvr1996"), disc("kvr1996.cue"));
}

// Two failures with different codes: a readable folder without a disc exits with 3, like a
// rejected image, while a folder that cannot be read exits with 2, like a command-line error.
TEST_F(ConsoleDiscs, DiscsDirWithoutDiscsOrUnreadable) {
    test::write_file(tmp_ / "leer/notiz.txt", "x");
    const auto none = setup({"--discs-dir", tmp_ / "leer"});
    EXPECT_EQ(none.exit_code, 3);
    EXPECT_TRUE(contains(none.out, "  keine Disc-Abbilder gefunden\n")) << none.out;
    EXPECT_EQ(none.err, "Fehler: in " + tmp_ / "leer" + " ist keine Disc der Spiele\n");
    const auto missing = setup({"--discs-dir", tmp_ / "weg"});
    EXPECT_EQ(missing.exit_code, 2);
    // Only the beginning is compared; what follows the path is left open.
    EXPECT_EQ(missing.err.rfind("Fehler: Ordner lässt sich nicht lesen: " + tmp_ / "weg", 0), 0u) << missing.err;
}

// The replaced build script puts the real home folder into its error message, so the report has
// something to hide. Every file in the report must show "~" in its place.
TEST_F(ConsoleDiscs, AFailedBuildLeavesAReportWithoutTheHomeFolder) {
    // A build that logs a path below the home folder and fails.
    test::write_file(root_ + "/tools/build_all.py",
                     "import json, os, sys\n"
                     "print(json.dumps({'event': 'error', 'message': 'kaputt: ' + os.path.expanduser('~') + "
                     "'/Spiele/x.o'}))\n"
                     "sys.exit(6)\n");
    const auto r = setup({"--kvr1996", disc("kvr1996.iso")});
    // The script sends no result event, so its own exit code becomes the outcome.
    EXPECT_EQ(r.exit_code, 6);
    std::smatch m;
    // The file name holds digits that change from run to run, so a pattern finds the path and its
    // first group hands it on.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n== Fehlerbericht: (.*/play/reports/kvr-report-[0-9-]+\\.zip)\n$")))
        << r.out;
    const std::string report = m[1];
    EXPECT_EQ(report.rfind(root_ + "/play/reports/", 0), 0u);

    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(report, entries, error)) << error;
    const std::string home = home_folder();
    // An empty home would be found in any text and "/" in nearly any, so the search below would
    // say nothing about the report.
    ASSERT_GT(home.size(), 1u);
    std::string all;
    for (const auto& e : entries) {
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(zip_read(report, e, data, error)) << error;
        const std::string text(data.begin(), data.end());
        // Checked file by file, so a failure names the entry that still shows the home folder.
        EXPECT_FALSE(contains(text, home)) << e.name << ":\n" << text;
        // The entries are joined under their names, so the checks below hold wherever in the
        // report a line stands.
        all += "--- " + e.name + "\n" + text;
    }
    EXPECT_TRUE(contains(all, "kaputt: ~/Spiele/x.o")) << all;                        // setup.log and the console lines
    EXPECT_TRUE(contains(all, "kvr1996: Kalvaro (SLES-04417) erkannt\n")) << all;      // the verdict as printed
    EXPECT_TRUE(contains(all, "  Ergebnis: Kalvaro (SLES-04417) erkannt\n")) << all;  // discs.txt
    EXPECT_TRUE(contains(all, "Werkzeugprüfung: Exit 2\n\nFehlt: ")) << all;  // the toolchain, fetched then
    EXPECT_TRUE(contains(all, "Bauen: Exit 6\n")) << all;
    // A second, independent reader opens the archive as well, and its listing pins the names and
    // the order of the five entries. It needs bsdtar on PATH.
    const auto list = test::run_process({"bsdtar", "-tf", report});
    EXPECT_EQ(list.out, "setup.log\nwerkzeuge.txt\ndiscs.txt\nprotokoll.txt\nsystem.txt\n");
}

}  // namespace
}  // namespace kvr
