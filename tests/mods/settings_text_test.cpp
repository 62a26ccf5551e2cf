// The line model of settings texts and its file reading and replacing.
#include <gtest/gtest.h>

#include <SDL3/SDL_log.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mods/settings_text.h"
#include "support/temp_dir.h"
#include "support/log_capture.h"

namespace kvr {
namespace {

using settings_text::Section;
namespace st = settings_text;
namespace fs = std::filesystem;

// Collects SDL log lines while it lives.
using kvr::test::LogCapture;

// A section as the tests write it: its name and its entries.
struct Table {
    // Empty for the lines before the first header. An entry is usually one line, but a value that
    // spans lines is a single entry with "\n" inside it.
    std::string name;
    std::vector<std::string> entries;
};

// Turns tables into one text that a failed comparison can print: name "a" with the entries "x = 1"
// and "y = 2" becomes "<a>|x = 1|y = 2" and a line end.
std::string describe(const std::vector<Table>& tables) {
    std::string out;
    for (const Table& t : tables) {
        out += "<" + t.name + ">";
        for (const std::string& l : t.entries) out += "|" + l;
        out += "\n";
    }
    return out;
}

// Reads the entries through entries_of, so the parse tests depend on that function as well as on
// parse.
std::string describe(const std::vector<Section>& sections) {
    std::vector<Table> tables;
    for (const Section& s : sections) tables.push_back({s.name, st::entries_of(s)});
    return describe(tables);
}

// Builds sections through make_section, which lets the join tests run without parse.
std::vector<Section> sections(const std::vector<Table>& tables) {
    std::vector<Section> out;
    for (const Table& t : tables) out.push_back(st::make_section(t.name, t.entries));
    return out;
}

// ---------------------------------------------------------------------------
// parse

struct ParseCase {
    // This becomes the test's name in gtest, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    std::string text;
    // Starts with the unnamed section in each case, even when the text is empty or begins with a
    // header; code that walks the result can count on it being there.
    std::vector<Table> want;
};

class SettingsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParse, Sections) {
    EXPECT_EQ(describe(st::parse(GetParam().text)), describe(GetParam().want));
}

// Lines are split at "\n" and lose one "\r": "c = 2\r\r\n" keeps "c = 2\r", and "\r\n" becomes an
// empty entry. A final line end adds no entry. An open bracket or triple quote carries the entry
// on to the next line, so "a = [" without its "]" takes in "[b]" and everything after it. A header
// must have its bracket first apart from white space, which is why the two bytes before "[\xc4]"
// make that line a plain entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsParse,
    ::testing::Values(
        ParseCase{"Empty", "", {{"", {}}}},
        ParseCase{"NoHeaderKeepsEveryLineUntrimmed", "  a = 1 \n\n# c\nplain\n", {{"", {"  a = 1 ", "", "# c", "plain"}}}},
        ParseCase{"HeaderNameTrimmedAndLowered", "x = 1\n  [  ViDeO  ]  \nscale = 2\n",
                  {{"", {"x = 1"}}, {"video", {"scale = 2"}}}},
        ParseCase{"SingleLetterIsAHeader", "[A]\n", {{"", {}}, {"a", {}}}},
        ParseCase{"DoubleBracketsAndEmptyBracketsAreLines", "[video]\n[[video.extra]]\n[]\n[ ]\n[ [x]\n",
                  {{"", {}}, {"video", {"[[video.extra]]", "[]", "[ ]", "[ [x]"}}}},
        ParseCase{"CrlfLosesOneCr", "a = 1\r\n[b]\r\nc = 2\r\r\n\r\n",
                  {{"", {"a = 1"}}, {"b", {"c = 2\r", ""}}}},
        ParseCase{"NoFinalNewline", "[a]\nlast = 1", {{"", {}}, {"a", {"last = 1"}}}},
        ParseCase{"SameNameTwice", "[a]\nx = 1\n[A]\nx = 2\n", {{"", {}}, {"a", {"x = 1"}}, {"a", {"x = 2"}}}},
        // A header followed by a comment is still a header; "#" inside
        // quotes or inside the brackets does not start a comment.
        ParseCase{"HeaderWithComment", "[video] # picture\nscale = 2\n[\"a#b\"] # x\n[x # y]\n",
                  {{"", {}}, {"video", {"scale = 2"}}, {"\"a#b\"", {}}, {"x # y", {}}}},
        ParseCase{"BytesKept", "\xff\xfe[\xc4]\n[\xc4]\n\x80 = \x81\n",
                  {{"", {"\xff\xfe[\xc4]"}}, {"\xc4", {"\x80 = \x81"}}}},
        // A value whose brackets close on a later line, or a string in triple
        // quotes, is one entry with its lines; nothing inside it is a header.
        ParseCase{"MultiLineArray", "[controller]\nbutton_map = [\n  \"cross\",\n  \"circle\",\n]\ndeadzone = 0.2\n",
                  {{"", {}}, {"controller", {"button_map = [\n  \"cross\",\n  \"circle\",\n]", "deadzone = 0.2"}}}},
        ParseCase{"HeaderLookalikeInsideAnArray", "[a]\nm = [\n[1, 2]\n]\n[b]\nx = 1\n",
                  {{"", {}}, {"a", {"m = [\n[1, 2]\n]"}}, {"b", {"x = 1"}}}},
        ParseCase{"NestedArraysAndInlineTables", "k = [ [1,\n 2], { a = \"]\" },\n]\nz = 0\n",
                  {{"", {"k = [ [1,\n 2], { a = \"]\" },\n]", "z = 0"}}}},
        ParseCase{"BracketsInStringsAndCommentsDoNotCount", "a = \"[\" # [\nb = '[' \nc = 1 # ]\n",
                  {{"", {"a = \"[\" # [", "b = '[' ", "c = 1 # ]"}}}},
        ParseCase{"TripleQuotedStrings", R"(s = """one
[not a header]
two"""
t = '''x
'''
u = 1
)",
                  {{"", {"s = \"\"\"one\n[not a header]\ntwo\"\"\"", "t = '''x\n'''", "u = 1"}}}},
        ParseCase{"EscapedQuoteInTripleString", R"(s = """a\"""
still"""
[b]
)",
                  {{"", {"s = \"\"\"a\\\"\"\"\nstill\"\"\""}}, {"b", {}}}},
        ParseCase{"CrlfInsideAMultiLineValue", "a = [\r\n1,\r\n]\r\n", {{"", {"a = [\n1,\n]"}}}},
        ParseCase{"OpenAtTheEndTakesTheRest", "a = [\n1,\n[b]\nc = 2\n", {{"", {"a = [\n1,\n[b]\nc = 2"}}}},
        ParseCase{"CommentLineWithBracketIsNoValue", "# a = [\n[b]\n", {{"", {"# a = ["}}, {"b", {}}}}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// join, and join after parse (normalisation)

struct NormalCase {
    // Also the gtest name, under the same rules as in ParseCase.
    const char* name;
    std::string text;
    std::string want;
};

class SettingsNormalise : public ::testing::TestWithParam<NormalCase> {};

// join does not give back the original text but a normal form: header names are trimmed and
// lowered, header comments are gone, and line ends are "\n".
TEST_P(SettingsNormalise, JoinOfParse) { EXPECT_EQ(st::join(st::parse(GetParam().text)), GetParam().want); }

// Blank entries at the end of a section are dropped, then one empty line goes before each header
// unless nothing has been written yet. So "\n\n[a]\nx = 1\n" has an unnamed section of two blanks,
// which writes nothing, and the result starts with "[a]". Blank lines between entries stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNormalise,
    ::testing::Values(
        NormalCase{"Empty", "", ""},
        NormalCase{"NoHeaderTrailingBlanksDropped", "a = 1\n\n# c\n  \n\n", "a = 1\n\n# c\n"},
        NormalCase{"OneEmptyLineBeforeEachHeader",
                   "top = 1\n[ Video ]\nscale = 2\n\n\n\n[audio]   \n# loud\nvolume = 3\n",
                   "top = 1\n\n[video]\nscale = 2\n\n[audio]\n# loud\nvolume = 3\n"},
        NormalCase{"NoEmptyLineAtVeryStart", "\n\n[a]\nx = 1\n", "[a]\nx = 1\n"},
        NormalCase{"EmptyTablesKeepTheirHeaders", "[a]\n[b]\n\n", "[a]\n\n[b]\n"},
        NormalCase{"CrlfBecomesLf", "a = 1\r\n[B]\r\nc = 2\r\n", "a = 1\n\n[b]\nc = 2\n"},
        NormalCase{"InnerBlankLinesAndCommentsStay", "[a]\nx = 1\n\n# note\ny = 2\n", "[a]\nx = 1\n\n# note\ny = 2\n"},
        NormalCase{"HeaderCommentDropped", "[video] # picture\nscale = 2", "[video]\nscale = 2\n"},
        NormalCase{"DuplicateTablesBothWritten", "[a]\nx = 1\n[a]\nx = 2\n", "[a]\nx = 1\n\n[a]\nx = 2\n"}),
    [](const ::testing::TestParamInfo<NormalCase>& i) { return std::string(i.param.name); });

TEST(SettingsJoin, SectionsBuiltByHand) {
    EXPECT_EQ(st::join({}), "");
    // The unnamed section has no header to write, so without entries it leaves no trace, while a
    // named one keeps its header.
    EXPECT_EQ(st::join(sections({{"", {}}, {"video", {}}})), "[video]\n");
    EXPECT_EQ(st::join(sections({{"", {"", " "}}, {"video", {"a"}}})), "[video]\na\n");
    // Entries of white space count as blank too: "b" is left with its header alone, and the "\t"
    // after "y" goes.
    EXPECT_EQ(st::join(sections({{"", {"x"}}, {"b", {"  ", ""}}, {"c", {"y", "\t"}}})), "x\n\n[b]\n\n[c]\ny\n");
    // The first section may have a name. The value over several lines stays whole, as blanks are
    // looked for by entry.
    EXPECT_EQ(st::join(sections({{"a", {"m = [\n1,\n]", "", ""}}})), "[a]\nm = [\n1,\n]\n");
}

// ---------------------------------------------------------------------------
// key_of and trim

TEST(SettingsKeyOf, Table) {
    // The key is the text before the first "=", trimmed and lowered. It is empty when there is no
    // "=", when nothing stands before it, or when the line is a "#" comment; ";" starts no
    // comment. Only ASCII letters are lowered, so "\xc4X" gives "\xc4x".
    const struct {
        std::string line;
        std::string key;
    } cases[] = {
        {"  Volume = 3  ", "volume"},
        {"#Volume = 3", ""},
        {"   # Volume = 3", ""},
        {"Volume 3", ""},
        {"= 3", ""},
        {"   =3", ""},
        {";Volume = 3", ";volume"},
        {"a.b = [1, 2]", "a.b"},
        {"\"Quoted Key\" = 1", "\"quoted key\""},
        {"k = v = w", "k"},
        {"MULTITAP_Port=1", "multitap_port"},
        {"", ""},
        {"\t\r", ""},
        {"\xc4X = 1", "\xc4x"},
    };
    for (const auto& c : cases) EXPECT_EQ(st::key_of(c.line), c.key) << "line: " << c.line;
}

TEST(SettingsTrim, Table) {
    EXPECT_EQ(st::trim(""), "");
    EXPECT_EQ(st::trim(" \t\r\n\v\f"), "");
    EXPECT_EQ(st::trim("\t a b \r"), "a b");
    // Bytes above 127 are not white space (and must not be read as negative).
    EXPECT_EQ(st::trim("\xa0x\xa0\x85"), "\xa0x\xa0\x85");
}

// ---------------------------------------------------------------------------
// read_file / write_file

TEST(SettingsReadFile, ExactBytesOrFalseWithOutputUntouched) {
    test::TempDir t;
    // The length of 9 is needed because a plain C string would end at the inner zero byte. It
    // counts the eight characters written and the literal's closing zero. The long tail would
    // expose a read that stops early.
    const std::string bytes = std::string("a\r\nb\0c\xff\n", 9) + std::string(200000, 'x');
    test::write_file(t / "f", bytes);
    test::write_file(t / "empty", "");

    std::string out = "old";
    ASSERT_TRUE(st::read_file(t / "f", out));
    EXPECT_EQ(out, bytes);
    // An empty file is a success and must clear the earlier content, which sets it apart from a
    // missing file.
    ASSERT_TRUE(st::read_file(t / "empty", out));
    EXPECT_EQ(out, "");

    // On Linux a folder can be opened for reading and only the read itself fails, so a check of
    // the open alone would not catch the second path.
    for (const std::string& bad : {t / "missing", t.path(), t / "f/below-a-file"}) {
        // Set again for each path, so that a change made by one failed read cannot hide in the
        // next.
        out = "old";
        EXPECT_FALSE(st::read_file(bad, out)) << bad;
        EXPECT_EQ(out, "old") << bad;
    }
}

TEST(SettingsWriteFile, CreatesFoldersAndReplacesWithoutLeftovers) {
    test::TempDir t;
    const std::string path = t / "new/deeper/settings.toml";
    ASSERT_TRUE(st::write_file(path, "a = 1\n"));
    EXPECT_EQ(test::read_file(path), "a = 1\n");
    // Four bytes with a zero and a "\r\n" show that the text is written as binary: neither cut
    // short nor given other line ends.
    ASSERT_TRUE(st::write_file(path, std::string("b\0\r\n", 4)));
    EXPECT_EQ(test::read_file(path), std::string("b\0\r\n", 4));
    // Empty text must leave an empty file, not remove it.
    ASSERT_TRUE(st::write_file(path, ""));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(SettingsWriteFile, FailuresLeaveTheTargetAlone) {
    test::TempDir t;

    {   // The target is a folder: the rename fails, is logged, the sibling goes.
        // The inner folder keeps the target from being empty; that it is still there afterwards
        // shows that nothing was cleared to make room for the new file.
        fs::create_directories(t / "dir/settings.toml/inside");
        // Made after the set-up and gone at the end of the block, so the count below covers this
        // one write.
        LogCapture log;
        EXPECT_FALSE(st::write_file(t / "dir/settings.toml", "x"));
        EXPECT_TRUE(fs::is_directory(t / "dir/settings.toml/inside"));
        EXPECT_FALSE(fs::exists(t / "dir/settings.toml.tmp"));
        // Must stop the test when it fails, because the next check indexes the first line.
        ASSERT_EQ(log.lines().size(), 1u);
        // rfind with position 0 gives 0 only if the line starts with this text; the system's own
        // reason behind it is left open.
        EXPECT_EQ(log.lines()[0].rfind("kvr-collection: " + (t / "dir/settings.toml") + " nicht geschrieben: ", 0), 0u)
            << log.lines()[0];
    }
    {   // The sibling cannot be created: logged too (a setting that is not
        // written is lost), and the folder in its way stays.
        test::write_file(t / "b/settings.toml", "old");
        fs::create_directories(t / "b/settings.toml.tmp");
        LogCapture log;
        EXPECT_FALSE(st::write_file(t / "b/settings.toml", "new"));
        EXPECT_EQ(test::read_file(t / "b/settings.toml"), "old");
        EXPECT_TRUE(fs::is_directory(t / "b/settings.toml.tmp"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("kvr-collection: " + (t / "b/settings.toml") + " nicht geschrieben: ist ein Ordner (", 0),
                  0u)
            << log.lines()[0];
    }
    {   // A path through a regular file.
        test::write_file(t / "plain", "file");
        LogCapture log;
        EXPECT_FALSE(st::write_file(t / "plain/settings.toml", "x"));
        EXPECT_EQ(test::read_file(t / "plain"), "file");
        ASSERT_EQ(log.lines().size(), 1u);
#ifdef _WIN32
        const char* const through_a_file = "nicht geschrieben: nicht vorhanden";  // "path not found"
#else
        const char* const through_a_file = "nicht geschrieben: ein Teil des Pfads ist kein Ordner";
#endif
        EXPECT_NE(log.lines()[0].find(through_a_file), std::string::npos) << log.lines()[0];
    }
}

TEST(SettingsWriteFile, FailedFlushNeverReachesTheTarget) {
    // The sibling is a link to a device that takes no data: opening works,
    // the buffered bytes fail when the file is closed. The target must not be
    // replaced by that half-written sibling.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    test::TempDir t;
    const std::string path = t / "settings.toml";
    test::write_file(path, "old");
    std::error_code ec;
    fs::create_symlink("/dev/full", path + ".tmp", ec);
    if (ec) GTEST_SKIP() << "cannot create a symbolic link: " << ec.message();

    EXPECT_FALSE(st::write_file(path, "new = 1\n"));
    // symlink_status looks at the path itself. Had the sibling been renamed over the target, the
    // path would now be a link and not a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(test::read_file(path), "old");
    // A plain exists would follow the link to the device and stay true for as long as the link is
    // there; this asks whether the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
}

TEST(SettingsText, HugeSingleLineFileRoundTrips) {
    // 50 MB without a line end: one line, kept whole through parse and join.
    test::TempDir t;
    std::string big(50u * 1000u * 1000u, 'x');
    // Four characters replace four, so the size stays at 50,000,000 bytes while the line gains a
    // key for key_of to find.
    big.replace(0, 4, "k = ");
    ASSERT_TRUE(st::write_file(t / "big.toml", big));
    std::string in;
    ASSERT_TRUE(st::read_file(t / "big.toml", in));
    // Comparing sizes keeps a failure message short; the content is covered by the comparison
    // after join.
    ASSERT_EQ(in.size(), big.size());
    const std::vector<Section> s = st::parse(in);
    ASSERT_EQ(s.size(), 1u);
    const std::vector<std::string> entries = st::entries_of(s[0]);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(st::key_of(entries[0]), "k");
    // join ends the last entry with a line end that the input lacked, hence one byte more.
    EXPECT_EQ(st::join(s), big + "\n");
}

}  // namespace
}  // namespace kvr
