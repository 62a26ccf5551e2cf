// The folder scan against the demo disc images among decoys, with real runs
// of the demo project's disc verifier.
#include "setup/disc_scan.h"

#include <SDL3/SDL_timer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "setup/cue_sheet.h"
#include "setup/setup_logic.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(KVR_SOURCE_DIR) + "/examples/demo-project";

// The demo discs are generated once for the whole suite and only copied from there, while every
// test gets its own tmp folder to arrange them in.
class Scan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        discs_ = std::make_unique<test::TempDir>();
        // SetUp skips the tests on Windows, so there is no need to generate images there.
        if (kIsWindows) return;
        const auto r = test::run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py",
                                          discs_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { discs_.reset(); }

    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "the demo verifier runs with python3 from PATH";
        python = find_python(kDemo);
        ASSERT_FALSE(python.empty());
    }

    // Copies one demo image to `to`, making the folders above it. copy_file sets ec anew, so a
    // folder that could not be made shows up as a failed copy.
    void copy(const std::string& name, const std::string& to) {
        std::error_code ec;
        fs::create_directories(fs_path(to).parent_path(), ec);
        fs::copy_file(fs_path(discs_->path() + "/" + name), fs_path(to), ec);
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }

    // Polls the scan as the wizard does once per frame, until it ends.
    void run(DiscScan& s) {
        // At most 30000 polls with 10 ms between them, about five minutes, so a scan that hangs
        // fails the test instead of blocking it.
        for (int i = 0; i < 300 * 100 && disc_scan_poll(s); ++i) SDL_Delay(10);
        ASSERT_FALSE(s.running) << "the scan did not end";
    }

    static std::unique_ptr<test::TempDir> discs_;
    std::vector<std::string> python;
    test::TempDir tmp;
};
// A static member that is not inline needs this one definition outside the class.
std::unique_ptr<test::TempDir> Scan::discs_;

TEST_F(Scan, BothDemoDiscsAmongDecoysFillBothSlots) {
    const std::string d = tmp / "Spiele";
    copy("kvr1996.cue", d + "/kvr1996.cue");
    copy("kvr1996.bin", d + "/kvr1996.bin");
    copy("kvr2000.cue", d + "/PS1/kvr2000.cue");
    copy("kvr2000 (Track 1).bin", d + "/PS1/kvr2000 (Track 1).bin");
    copy("kvr2000 (Track 2).bin", d + "/PS1/kvr2000 (Track 2).bin");
    copy("kvr2000.iso", d + "/PS1/alt/kvr2000.iso");         // two levels down: found, the slot is taken
    copy("kvr1996.iso", d + "/PS1/alt/tiefer/kvr1996.iso");  // three levels down: not searched
    copy("kvr2000.iso", d + "/.versteckt/kvr2000.iso");      // hidden folder: not searched
    copy("unknown.iso", d + "/unknown.iso");
    copy("kvr1996.chd", d + "/kvr1996.chd");
    // Only the first four bytes make this a ZIP; the rest is filler.
    test::write_file(d + "/Kalvaro (Europe).zip", "PK\x03\x04" + std::string(200, 'z'));
    test::write_file(d + "/kaputt.cue", "FILE \"fehlt.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    // 2048 + 1 bytes: one byte past a whole sector.
    test::write_file(d + "/kurz.iso", std::string(2049, 'k'));
    // Not an image by its extension, so it must not appear in the findings at all.
    test::write_file(d + "/liesmich.txt", "keine Disc");
    std::error_code ec;
    fs::create_directory_symlink("..", fs_path(d + "/PS1/zurück"), ec);  // a loop: searched once
    ASSERT_FALSE(ec);

    DiscScan s;
    std::string error;
    ASSERT_TRUE(disc_scan_start(s, kDemo, python, d, error)) << error;
    EXPECT_TRUE(s.running);
    // rfind with position 0 tests for a prefix: it returns 0 only if the text starts with these
    // words.
    EXPECT_EQ(disc_scan_progress_text(s).rfind("Prüfe ", 0), 0u);
    run(s);

    // Keyed by game, one path each. Both entries are cue sheets, though their .bin files lie
    // beside them.
    EXPECT_EQ(s.found, (std::map<std::string, std::string>{{"kvr1996", d + "/kvr1996.cue"},
                                                            {"kvr2000", d + "/PS1/kvr2000.cue"}}));
    std::vector<std::string> lines;
    // Cuts off the scanned folder and the slash after it, so the lines do not depend on where the
    // temporary folder is.
    for (const auto& f : s.findings) lines.push_back(f.path.substr(d.size() + 1) + " | " + f.reason);
    // The order is part of the expectation: the files of a folder by name, capitals first, and
    // only then those of its subfolders. The sheet and its tracks together give one line, not one
    // each.
    const std::vector<std::string> expected = {
        "Kalvaro (Europe).zip | Das ist ein gepacktes Archiv (ZIP). Bitte erst entpacken und die .cue oder .iso wählen.",
        "kaputt.cue | Die .cue-Datei nennt Dateien, die fehlen: fehlt.bin. Bitte die Spurdateien neben die .cue-Datei "
        "legen.",
        "kurz.iso | Die Größe von kurz.iso (2049 Bytes) ist kein Vielfaches von 2048 Bytes, der Sektorgröße eines "
        "ISO-Abbilds: die Datei ist unvollständig (abgebrochener Download?).",
        // the .bin, listed first by name, stands for its cue sheet
        "kvr1996.cue | Kalvaro (SLES-04417) erkannt",
        "kvr1996.chd | CHD-Abbild: welches Spiel es ist, zeigt erst das Bauen. Bitte einzeln wählen.",
        "unknown.iso | Unbekanntes Image: Prüfsumme passt nicht",
        "PS1/kvr2000.cue | Kalvaro 2 (SLES-05826) erkannt",
        "PS1/alt/kvr2000.iso | Kalvaro 2 (SLES-05826) erkannt; genommen wird schon kvr2000.cue",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(s.findings[3].taken);
    // The .iso is recognised as the same game, but the sheet one level higher came first and keeps
    // the slot.
    EXPECT_FALSE(s.findings[7].taken);
    EXPECT_EQ(s.note, "");
    EXPECT_FLOAT_EQ(disc_scan_fraction(s), 1.0f);
    EXPECT_EQ(disc_scan_progress_text(s), "");
}

TEST_F(Scan, StopsMidwayAndRefusesWhatItCannotRead) {
    const std::string d = tmp / "d";
    copy("kvr1996.iso", d + "/a.iso");
    copy("kvr2000.iso", d + "/b.iso");
    // The same object goes through every start below, so the test also shows that a stopped or
    // refused scan can be started again.
    DiscScan s;
    std::string error;
    ASSERT_TRUE(disc_scan_start(s, kDemo, python, d, error)) << error;
    // Stopped before the first poll, with work still left. Afterwards no check may remain and
    // polling must report the end.
    disc_scan_stop(s);
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.check);
    EXPECT_FALSE(disc_scan_poll(s));

    EXPECT_FALSE(disc_scan_start(s, kDemo, python, tmp / "gibtsnicht", error));
    // The / of TempDir binds tighter than +, so the path is joined before it is appended to the
    // text.
    EXPECT_EQ(error.rfind("Ordner lässt sich nicht lesen: " + tmp / "gibtsnicht", 0), 0u) << error;
    // An empty command means that no Python was found; the start is refused before any image is
    // looked at.
    EXPECT_FALSE(disc_scan_start(s, kDemo, {}, d, error));
    EXPECT_EQ(error, "Python nicht gefunden");

    // A verifier that cannot be started: each image says so, the scan ends.
    ASSERT_TRUE(disc_scan_start(s, kDemo, {tmp / "kein-python"}, d, error)) << error;
    run(s);
    ASSERT_EQ(s.findings.size(), 2u);
    EXPECT_EQ(s.findings[0].status, DiscStatus::CheckFailed);
    EXPECT_EQ(s.findings[0].reason.rfind("Prüfung fehlgeschlagen: ", 0), 0u) << s.findings[0].reason;
    // Images that could not be checked must not fill a slot.
    EXPECT_TRUE(s.found.empty());
}

TEST(ScanCandidates, CutAtTheLimit) {
    test::TempDir tmp;
    // Counting up to and including the limit makes one file too many. One byte of content is
    // enough, because candidates are collected without judging what is in them.
    for (std::size_t i = 0; i <= kScanMaxImages; ++i) test::write_file(tmp / ("d" + std::to_string(i) + ".iso"), "x");
    std::string note;
    EXPECT_EQ(scan_candidates(tmp.path(), note).size(), kScanMaxImages);
    EXPECT_EQ(note, "Mehr als 100 Abbilder: geprüft werden nur die ersten 100. Bitte einen engeren Ordner wählen.");
}

}  // namespace
}  // namespace kvr
