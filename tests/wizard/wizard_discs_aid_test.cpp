// What the wizard adds around the disc check, without a window: the
// pre-check's reason in the disc box, the SHA-1 of an unknown image beside
// the known dumps, "Ordner durchsuchen..." filling both slots, and the
// support report after a failed build. With the demo project's real
// verifier, or fake_scripts.py where a build must fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "download/sha1.h"
#include "platform/paths.h"
#include "platform/user_places.h"
#include "support/disc_fixtures.h"
#include "support/temp_dir.h"
#include "wizard/demo_copy.h"
#include "wizard/scripted_project.h"
#include "wizard/wizard_actions.h"
#include "wizard/wizard_flow.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::pump;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Looks only at the two verifier checks. A hash or a folder scan can still be running when this is
// true, so tests that need those wait for digest_text or scan.running as well.
bool idle(const Wizard& w) { return !w.slots[0].check && !w.slots[1].check; }

// A wizard on a copy of the demo project with its real verifier.
class DemoDiscs : public testing::Test {
protected:
    // The members below take their paths from tmp, so it has to stay declared first; w is also
    // destroyed before it.
    test::TempDir tmp;
    std::string root = tmp / "KVR";
    std::string discs = tmp / "discs";
    Wizard w;

    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "the demo verifier runs with python3 from PATH";
        test::copy_demo_project(root);
        if (!test::make_demo_discs(discs)) GTEST_SKIP() << "python3 cannot make the demo discs here";
        wizard_open(w, WizardContext{root, root + "/kvr-collection", nullptr, 1.0f}, false);
        ASSERT_FALSE(w.python.empty());
        // Set directly, so the tests start on the disc page without passing through the tools
        // page.
        w.step = WizardStep::Discs;
    }

    // `to` is a full path whose folders are made on the way. A folder that could not be made shows
    // up as a failed copy, since copy_file sets ec anew. Without an overwrite option copy_file
    // refuses an existing target, so each target can be filled once. The ASSERT leaves only this
    // helper, not the calling test.
    void copy(const std::string& name, const std::string& to) {
        std::error_code ec;
        fs::create_directories(fs_path(to).parent_path(), ec);
        fs::copy_file(fs_path(discs + "/" + name), fs_path(to), ec);
        ASSERT_FALSE(ec) << name;
    }
};

TEST_F(DemoDiscs, TheBoxSaysWhyAnImageCannotBeRightBeforeAnyCheck) {
    // Each case breaks a different rule: a ZIP signature, a track file that is never written, and
    // a size of 2048 * 3 + 100 = 6244 bytes, which leaves 100 bytes over after three sectors.
    struct Case {
        std::string file;
        std::string bytes;
        std::string reason;
    } const cases[] = {
        {"Kalvaro.zip", "PK\x03\x04" + std::string(500, 'z'),
         "Das ist ein gepacktes Archiv (ZIP). Bitte erst entpacken und die .cue oder .iso wählen."},
        {"ohne/kvr1996.cue", "FILE \"kvr1996.bin\" BINARY\n  TRACK 01 MODE2/2352\n",
         "Die .cue-Datei nennt Dateien, die fehlen: kvr1996.bin. Bitte die Spurdateien neben die .cue-Datei legen."},
        {"kurz.iso", std::string(2048 * 3 + 100, 'k'),
         "Die Größe von kurz.iso (6244 Bytes) ist kein Vielfaches von 2048 Bytes, der Sektorgröße eines "
         "ISO-Abbilds: die Datei ist unvollständig (abgebrochener Download?)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::write_file(tmp / c.file, c.bytes);
        set_disc(w, 0, tmp / c.file);
        // There is no pump before this: the pre-check has to give its verdict inside set_disc.
        EXPECT_EQ(w.slots[0].status, DiscStatus::CheckFailed);
        EXPECT_TRUE(w.slots[0].precheck_stops);
        EXPECT_EQ(w.slots[0].precheck, c.reason);
        EXPECT_FALSE(w.slots[0].check) << "no verifier for an image the pre-check refused";
        EXPECT_FALSE(build_enabled(w));
    }
    // The missing track arrives: entering the disc page again checks the image anew.
    set_disc(w, 0, tmp / "ohne/kvr1996.cue");
    // Shows that the refusal still stands before the track is copied; otherwise the recognition
    // below would prove nothing about the new check.
    ASSERT_TRUE(w.slots[0].precheck_stops);
    copy("kvr1996.bin", tmp / "ohne/kvr1996.bin");
    wizard_goto(w, WizardStep::Discs);
    ASSERT_TRUE(pump(w, [&] { return idle(w); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);
    EXPECT_EQ(w.slots[0].precheck, "");
}

TEST_F(DemoDiscs, ABinGoesOnAsItsCueSheet) {
    copy("kvr2000.cue", tmp / "d/kvr2000.cue");
    copy("kvr2000 (Track 1).bin", tmp / "d/kvr2000 (Track 1).bin");
    copy("kvr2000 (Track 2).bin", tmp / "d/kvr2000 (Track 2).bin");
    // The data track is chosen, not the sheet, and the slot's path has to change to the .cue
    // beside it.
    set_disc(w, 1, tmp / "d/kvr2000 (Track 1).bin");
    EXPECT_EQ(w.slots[1].path, tmp / "d/kvr2000.cue");
    // The precheck text has two uses: a refusal when precheck_stops is set, and otherwise a mere
    // note, as here, with the verifier still run.
    EXPECT_FALSE(w.slots[1].precheck_stops);
    EXPECT_TRUE(contains(w.slots[1].precheck, "liegt kvr2000.cue; genommen wird die .cue-Datei")) << w.slots[1].precheck;
    ASSERT_TRUE(pump(w, [&] { return idle(w); }));
    EXPECT_EQ(w.slots[1].status, DiscStatus::Recognized);
}

TEST_F(DemoDiscs, AnUnknownImageShowsItsChecksumBesideTheKnownDump) {
    set_disc(w, 0, discs + "/unknown.iso");
    // The verdict and the checksum lines are separate results, so idle() alone might end the wait
    // before the hash is done.
    ASSERT_TRUE(pump(w, [&] { return idle(w) && !w.slots[0].digest_text.empty(); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::UnknownImage);
    const std::string image = test::read_file(discs + "/unknown.iso");
    // 2252800 is 1100 * 2048, so the image passes the sector size rule. It is also exactly the
    // size of the known dump, which leaves the SHA-1 as the only difference between the two lines.
    ASSERT_EQ(image.size(), 2252800u);
    EXPECT_EQ(w.slots[0].digest_text,
              (std::vector<std::string>{
                  "Dieses Abbild: 2.252.800 Bytes · SHA-1 " + sha1_hex(image.data(), image.size()),
                  "Erwartet (Kalvaro (Europe) [demo, iso]): 2.252.800 Bytes · SHA-1 "
                  "93d14fe17c95ecd96c77b34f8310c814eef217b3"}));
    // Once per image: chosen again, the lines are there without a new hash.
    set_disc(w, 0, discs + "/unknown.iso");
    ASSERT_TRUE(pump(w, [&] { return idle(w); }));
    // One more update after the check has ended, so that a hash started late would be seen by the
    // next line.
    wizard_update(w);
    EXPECT_FALSE(w.digests[0].running());
    EXPECT_EQ(w.slots[0].digest_text.size(), 2u);
}

TEST_F(DemoDiscs, OrdnerDurchsuchenFillsBothSlotsInOneStep) {
    const std::string d = tmp / "Sammlung";
    copy("kvr1996.iso", d + "/Kalvaro/kvr1996.iso");
    copy("kvr2000.iso", d + "/Kalvaro 2/kvr2000.iso");
    copy("unknown.iso", d + "/unknown.iso");
    test::write_file(d + "/alt.zip", "PK\x03\x04" + std::string(50, 'z'));
    set_disc(w, 0, tmp / "gibtsnicht.iso");  // a slot chosen before: the scan replaces it
    // Run by hand because build_enabled at the end of the scan also depends on the folder rules,
    // which need these two values.
    probe_root(w.root, w.probe_free, w.probe_writable);
    deliver_pick(w, kPickScanFolder, d);  // as the folder dialog or the browser hands it over
    wizard_update(w);
    EXPECT_TRUE(w.scan.running);
    EXPECT_TRUE(wizard_busy(w));
    EXPECT_FALSE(build_enabled(w));
    // No wait for idle() follows: the end of the scan has to leave both slots with their final
    // verdict.
    ASSERT_TRUE(pump(w, [&] { return !w.scan.running; }));
    EXPECT_EQ(w.slots[0].path, d + "/Kalvaro/kvr1996.iso");
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);
    EXPECT_EQ(w.slots[1].path, d + "/Kalvaro 2/kvr2000.iso");
    EXPECT_EQ(w.slots[1].status, DiscStatus::Recognized);
    // One finding for each file put into the folder: two games, the unknown image and the archive.
    // The index below relies on the order of the findings, so another file here may shift it.
    ASSERT_EQ(w.scan.findings.size(), 4u);
    EXPECT_EQ(scan_finding_text(w.scan.findings[1]), "unknown.iso: Unbekanntes Image: Prüfsumme passt nicht");
    EXPECT_TRUE(build_enabled(w)) << "both slots recognised, the folder rules pass";

    // A folder that cannot be read says so and fills nothing.
    deliver_pick(w, kPickScanFolder, tmp / "weg");
    wizard_update(w);
    EXPECT_FALSE(w.scan.running);
    EXPECT_TRUE(contains(w.scan_error, "Ordner lässt sich nicht lesen: " + tmp / "weg")) << w.scan_error;
}

TEST(WizardReport, AFailedBuildSavesAReportWithoutTheHomeFolder) {
    test::ScriptedProject p;
    REQUIRE_PYTHON(p);
    const std::string home = home_folder();
    // The search for home in the report needs a real path: an empty string is found in any text,
    // and "/" in any path.
    ASSERT_GT(home.size(), 1u);
    p.plan("check", R"({"code": 0, "result": true})");
    // The raw string is split to put the real home folder into the message. With a home of /home/u
    // it names /home/u/Spiele/kvr1996.o, which the report has to show as ~/Spiele/kvr1996.o.
    p.plan("build", R"({"events": [{"event": "error", "message": "Compiler abgestürzt in )" + home +
                        R"(/Spiele/kvr1996.o"}], "code": 4, "result": true})");
    Wizard w;
    wizard_open(w, p.context(), false);
    wizard_goto(w, WizardStep::Tools);
    ASSERT_TRUE(pump(w, [&] { return w.tools_done; }));
    wizard_apply(w, {WizardAction::Next});
    // Only the first slot is filled; one accepted disc is enough to start the build.
    set_disc(w, 0, p.disc("a.iso", R"({"kvr1996": {"code": 0, "result": true}})"));
    ASSERT_TRUE(pump(w, [&] { return idle(w); }));
    wizard_apply(w, {WizardAction::Build});
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    ASSERT_EQ(w.build_exit, 4);

    // The contents first, then the file.
    wizard_apply(w, {WizardAction::ComposeReport});
    ASSERT_EQ(w.report.size(), 5u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(report_listing(w.report)[0].rfind("setup.log · ", 0), 0u);
    wizard_apply(w, {WizardAction::SaveReport});
    EXPECT_TRUE(w.report.empty());
    EXPECT_EQ(w.report_error, "");
    ASSERT_EQ(w.report_path.rfind(p / "play/reports/kvr-report-", 0), 0u) << w.report_path;

    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(w.report_path, entries, error)) << error;
    // All entries are joined, so that one search for the home folder covers the whole archive,
    // entry names included.
    std::string all;
    for (const auto& e : entries) {
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(zip_read(w.report_path, e, data, error)) << error;
        all += "--- " + e.name + "\n" + std::string(data.begin(), data.end());
    }
    EXPECT_FALSE(contains(all, home)) << all;
    // Proves that the path was shortened; the missing home folder alone could also mean that the
    // message was dropped.
    EXPECT_TRUE(contains(all, "Compiler abgestürzt in ~/Spiele/kvr1996.o")) << all;
    EXPECT_TRUE(contains(all, "kvr1996 (Kalvaro)\n  Abbild: ")) << all;
    EXPECT_TRUE(contains(all, "  Ergebnis: Kalvaro (SLES-04417) erkannt\n")) << all;
    EXPECT_TRUE(contains(all, "Bauen: Exit 4\n")) << all;
    EXPECT_TRUE(contains(all, "Werkzeugprüfung: Exit 0\n")) << all;

    // "Abbrechen" under the shown contents saves nothing.
    wizard_apply(w, {WizardAction::ComposeReport});
    wizard_apply(w, {WizardAction::DiscardReport});
    EXPECT_TRUE(w.report.empty());
}

}  // namespace
}  // namespace kvr
