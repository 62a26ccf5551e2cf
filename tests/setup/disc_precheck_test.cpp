/*
 * Runs the check made on a chosen disc image before it is used, over a table of small fixture
 * folders, and compares verdict, German text and resulting path with what each row expects. A
 * row's lambda writes its files into a new temporary folder, then disc_precheck gets the picked
 * path and precheck_rejects gets the verdict that comes back. The rows share no state, so they can
 * be reordered or extended freely. A second test feeds cue_parse one sheet full of odd FILE lines
 * and checks names, paths and sector sizes.
 */
#include "setup/disc_precheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "setup/cue_sheet.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using V = PrecheckVerdict;

std::string bytes(std::size_t n, char fill = 'x') { return std::string(n, fill); }

// Builds the start of a CHD file: the 8-byte tag, then both numbers as 32-bit big-endian values.
// For length 124 and version 5 the bytes after the tag are 00 00 00 7C 00 00 00 05.
std::string chd_header(std::uint32_t length, std::uint32_t version) {
    std::string h = "MComprHD";
    for (std::uint32_t v : {length, version})
        for (int s = 24; s >= 0; s -= 8) h.push_back(static_cast<char>((v >> s) & 0xFF));
    // 16 bytes of header fields plus 200 zeros make 216 bytes, more than either header length the
    // rows state (120 and 124), so the file is not shorter than its own header claims.
    return h + bytes(200, '\0');
}

// One file with one raw track: its bin must be a multiple of 2352 bytes.
const std::string kCue1 = "FILE \"kvr1996.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
// Two FILE lines, so rows can leave out one track or both. Neither bin has the same stem as
// kvr2000.cue, which matters for the row that has to find the sheet from a track.
const std::string kCue2 =
    "FILE \"kvr2000 (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
    "FILE \"kvr2000 (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n";

struct Row {
    const char* what;
    std::function<void(const test::TempDir&)> make;  // writes the fixture into the folder
    std::string pick;                                // the file chosen, relative to the folder
    V verdict;
    std::string text;    // the whole text, or "" to check only `part`
    std::string part;    // a piece the text must hold
    std::string use;     // the path to go on with, relative; "" = the pick itself
};

void file(const test::TempDir& d, const std::string& rel, const std::string& content) { test::write_file(d / rel, content); }

// Makes a file of the given length without writing all of it: the head is written first, then the
// file is stretched and the rest reads as zeros. The row with 2048 * 440000 = 901,120,000 bytes
// uses it, which the text reports as 901 MB. ASSERT_FALSE returns without a value, so the helper
// has to be void.
void sized(const test::TempDir& d, const std::string& rel, std::uint64_t size, const std::string& head = "CD001") {
    file(d, rel, head);
    std::error_code ec;
    fs::resize_file(fs_path(d / rel), size, ec);  // sparse where the file system allows it
    ASSERT_FALSE(ec) << ec.message();
}

// Begins with the closing bracket because each archive row supplies the sentence up to the format
// name, such as "(ZIP".
const std::string kArchiveText = "). Bitte erst entpacken und die .cue oder .iso wählen.";

// The lambdas only run later, in the test loop. Content containing a zero byte needs an explicit
// length, as in the xz row with its 6 bytes; a plain literal would end at the first zero.
std::vector<Row> rows() {
    return {
        {"a ZIP download chosen as it is",
         [](auto& d) { file(d, "Kalvaro (Europe).zip", "PK\x03\x04" + bytes(100)); }, "Kalvaro (Europe).zip",
         V::Archive, "Das ist ein gepacktes Archiv (ZIP" + kArchiveText, "", ""},
        {"a 7z archive named like an image", [](auto& d) { file(d, "k.iso", "7z\xBC\xAF\x27\x1C" + bytes(2042)); },
         "k.iso", V::Archive, "Das ist ein gepacktes Archiv (7z" + kArchiveText, "", ""},
        {"RAR", [](auto& d) { file(d, "k.rar", "Rar!\x1A\x07\x01\x00" + bytes(40)); }, "k.rar", V::Archive,
         "Das ist ein gepacktes Archiv (RAR" + kArchiveText, "", ""},
        {"gzip", [](auto& d) { file(d, "k.iso.gz", "\x1F\x8B\x08" + bytes(40)); }, "k.iso.gz", V::Archive,
         "Das ist ein gepacktes Archiv (gzip" + kArchiveText, "", ""},
        {"xz", [](auto& d) { file(d, "k.cue", std::string("\xFD" "7zXZ\x00", 6) + bytes(40)); }, "k.cue",
         V::Archive, "Das ist ein gepacktes Archiv (xz" + kArchiveText, "", ""},

        {"a cue sheet without its bin", [](auto& d) { file(d, "kvr1996.cue", kCue1); }, "kvr1996.cue", V::CueMissing,
         "Die .cue-Datei nennt Dateien, die fehlen: kvr1996.bin. Bitte die Spurdateien neben die .cue-Datei legen.",
         "", ""},
        {"two tracks missing: both named",
         [](auto& d) { file(d, "kvr2000.cue", kCue2); }, "kvr2000.cue", V::CueMissing, "",
         "fehlen: kvr2000 (Track 1).bin, kvr2000 (Track 2).bin.", ""},
        {"a track only in another letter case",
         [](auto& d) {
             // The sheet asks for kvr1996.bin while the folder holds KVR1996.BIN. Where names
             // ignore case the track simply opens, hence the different verdict on Windows.
             file(d, "kvr1996.cue", kCue1);
             file(d, "KVR1996.BIN", bytes(2352 * 4));
         },
         "kvr1996.cue", kIsWindows ? V::Ok : V::CueCase,
         kIsWindows ? "" : "Andere Groß-/Kleinschreibung: kvr1996.bin nennt die .cue-Datei, im Ordner liegt KVR1996.BIN. "
                           "Bitte die Datei so umbenennen, wie die .cue-Datei sie nennt.",
         "", ""},
        {"a cue sheet with no FILE line", [](auto& d) { file(d, "x.cue", "REM nichts\nTRACK 01 MODE1/2048\n"); },
         "x.cue", V::CueBroken, "Die .cue-Datei x.cue nennt keine Spurdatei (keine FILE-Zeile).", "", ""},
        {"an image renamed to .cue", [](auto& d) { file(d, "x.cue", std::string("CD001\0\0\0", 8) + bytes(3000)); },
         "x.cue", V::CueBroken, "x.cue ist keine CUE-Textdatei, sondern enthält Binärdaten (umbenanntes Abbild?).", "",
         ""},
        {"a cut-off track of a cue sheet",
         [](auto& d) {
             file(d, "kvr1996.cue", kCue1);
             // 9408 + 1000 = 10408 bytes, so the fifth sector is incomplete.
             file(d, "kvr1996.bin", bytes(2352 * 4 + 1000));
         },
         "kvr1996.cue", V::BadSize, "", "kvr1996.bin (10408 Bytes) ist kein Vielfaches von 2352 Bytes", ""},
        {"an empty track of a cue sheet",
         [](auto& d) {
             file(d, "kvr1996.cue", kCue1);
             // Zero is a multiple of 2352, so a test of the remainder alone would let this file
             // pass; it needs a verdict of its own.
             file(d, "kvr1996.bin", "");
         },
         "kvr1996.cue", V::Empty, "Die Spurdatei kvr1996.bin ist leer (0 Bytes).", "", ""},

        {"the .bin chosen, its .cue beside it",
         [](auto& d) {
             file(d, "kvr1996.cue", kCue1);
             file(d, "kvr1996.bin", bytes(2352 * 4));
         },
         "kvr1996.bin", V::UseCue,
         "Neben kvr1996.bin liegt kvr1996.cue; genommen wird die .cue-Datei, denn sie beschreibt die Spuren der Disc.",
         "", "kvr1996.cue"},
        {"a track .bin chosen, the sheet of another name names it",
         [](auto& d) {
             // The picked track and the sheet have different stems, so the sheet is only found
             // through the FILE lines inside it.
             file(d, "kvr2000.cue", kCue2);
             file(d, "kvr2000 (Track 1).bin", bytes(2352 * 4));
             file(d, "kvr2000 (Track 2).bin", bytes(2352 * 2));
         },
         "kvr2000 (Track 1).bin", V::UseCue, "", "liegt kvr2000.cue; genommen wird die .cue-Datei", "kvr2000.cue"},
        {"the .bin chosen, the .cue beside it lacks the other track",
         [](auto& d) {
             // Two results meet here: the switch to the sheet and the fault found in it. The
             // verdict is the fault, the text holds both sentences, and the path is already that
             // of the sheet.
             file(d, "kvr2000.cue", kCue2);
             file(d, "kvr2000 (Track 1).bin", bytes(2352 * 4));
         },
         "kvr2000 (Track 1).bin", V::CueMissing, "",
         "Spuren der Disc. Die .cue-Datei nennt Dateien, die fehlen: kvr2000 (Track 2).bin.", "kvr2000.cue"},

        {"an empty file", [](auto& d) { file(d, "leer.iso", ""); }, "leer.iso", V::Empty,
         "Die Datei leer.iso ist leer (0 Bytes).", "", ""},
        {"an .iso cut inside a sector", [](auto& d) { file(d, "k.iso", bytes(2048 * 10 + 1)); }, "k.iso", V::BadSize,
         "Die Größe von k.iso (20481 Bytes) ist kein Vielfaches von 2048 Bytes, der Sektorgröße eines ISO-Abbilds: "
         "die Datei ist unvollständig (abgebrochener Download?).",
         "", ""},
        {"a raw .bin cut inside a sector", [](auto& d) { file(d, "k.bin", bytes(2352 * 3 + 5)); }, "k.bin", V::BadSize,
         "", "(7061 Bytes) ist kein Vielfaches von 2352 Bytes", ""},
        {"more than a CD holds", [](auto& d) { sized(d, "dvd.iso", 2048ull * 440000); }, "dvd.iso", V::TooLarge,
         "dvd.iso ist 901 MB groß; eine CD fasst höchstens 900 MB. Das ist kein CD-Abbild.", "", ""},
        {"an old CHD", [](auto& d) { file(d, "k.chd", chd_header(120, 4)); }, "k.chd", V::BadChd,
         "Die CHD-Datei ist beschädigt oder zu alt (Version 4, gelesen wird nur 5). Bitte das Abbild neu als CHD "
         "(Version 5) erzeugen.",
         "", ""},
        {"a .chd that is no CHD", [](auto& d) { file(d, "k.chd", bytes(4096)); }, "k.chd", V::BadChd, "",
         "beschädigt oder zu alt (kein CHD-Kopf)", ""},

        {"a whole .iso", [](auto& d) { file(d, "k.iso", bytes(2048 * 10)); }, "k.iso", V::Ok, "", "", ""},
        {"a whole cue/bin", [](auto& d) {
             file(d, "kvr1996.cue", kCue1);
             file(d, "kvr1996.bin", bytes(2352 * 4));
         }, "kvr1996.cue", V::Ok, "", "", ""},
        {"a CHD v5", [](auto& d) { file(d, "k.chd", chd_header(124, 5)); }, "k.chd", V::Ok, "", "", ""},
        {"a Latin-1 cue sheet naming a track with an umlaut",
         [](auto& d) {
             // The sheet holds ü as the single Latin-1 byte FC, while the file name on disk is
             // written from this source's own literal. The lookup must convert the name before it
             // can match.
             file(d, "grün.cue", "FILE \"Gr\xFCn.bin\" BINARY\n  TRACK 01 MODE1/2048\n");
             // 6144 bytes are three sectors of 2048 but no multiple of 2352, so the row also fails
             // if the sector size is not taken from the TRACK line.
             file(d, "Grün.bin", bytes(2048 * 3));
         },
         "grün.cue", V::Ok, "", "", ""},
        {"no file at all: left to the not-found verdict", [](auto&) {}, "fehlt.iso", V::Ok, "", "", ""},
    };
}

TEST(DiscPrecheck, EveryFaultGetsItsOwnReason) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.what);
        // A new folder for each row: the check looks at neighbouring files, so leftovers of an
        // earlier row could change the verdict.
        test::TempDir d;
        r.make(d);
        const DiscPrecheck p = disc_precheck(d / r.pick);
        EXPECT_EQ(p.verdict, r.verdict);
        // A row with neither text nor part expects an empty text, as the accepted images do. With
        // only a part given, the whole text is not compared.
        if (!r.text.empty() || r.part.empty()) {
            EXPECT_EQ(p.text, r.text);
        }
        if (!r.part.empty()) {
            EXPECT_NE(p.text.find(r.part), std::string::npos) << p.text;
        }
        // The path is checked for rejected files too: it stays the pick unless the row names a
        // sheet to go on with.
        EXPECT_EQ(p.path, d / (r.use.empty() ? r.pick : r.use));
        // Ok and UseCue let the user go on; every other verdict must count as a rejection.
        EXPECT_EQ(precheck_rejects(p.verdict), r.verdict != V::Ok && r.verdict != V::UseCue);
    }
}

// The verifier is the authority on cue sheets; the parts that decide which
// files are checked must read a sheet the way it does.
TEST(CueSheet, ReadsFileLinesLikeTheVerifier) {
    // The sheet mixes a byte order mark, both kinds of line end, a lower-case keyword, and quoted
    // and bare names.
    const auto files = cue_parse(
        "\xEF\xBB\xBFREM made by a ripper\r\n"
        "file \"Track 1.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n  TRACK 02 AUDIO\r\n"
        "FILE plain.bin WAVE\n  TRACK 03 AUDIO\n"
        "FILE /abs/olut.bin BINARY\n"
        "FILE \"unterminated.bin BINARY\n"
        "FILE too many words here\n",
        "/discs");
    // Five FILE lines, three files: the one with an unclosed quote and the one with too many words
    // are dropped.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "Track 1.bin");
    EXPECT_EQ(files[0].path, "/discs/Track 1.bin");
    EXPECT_EQ(files[0].sector_bytes, 2048);  // the file's first track decides
    EXPECT_EQ(files[1].path, "/discs/plain.bin");
    EXPECT_EQ(files[1].sector_bytes, 2352);
    // An absolute name is kept as it is, not joined to /discs.
    EXPECT_EQ(files[2].path, "/abs/olut.bin");
    // No TRACK line follows this FILE line, so the sector size stays unknown and reads as 0.
    EXPECT_EQ(files[2].sector_bytes, 0);
}

}  // namespace
}  // namespace kvr
