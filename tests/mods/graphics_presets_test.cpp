// Preset file parsing, matching a settings text against presets, and writing a
// preset into a settings text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mods/graphics_presets.h"

namespace kvr {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The id goes into both the id and the label, so preset("hoch", ...) gets the label "Label hoch".
// It is therefore copied, while values is needed once and can be moved.
LauncherPreset preset(std::string id, Values values) {
    return LauncherPreset{id, "Label " + id, std::move(values)};
}

// ---------------------------------------------------------------------------
// Parsing: what is refused, and with which message

struct RefusedCase {
    // Becomes the last part of the test's name through the lambda at the end of the list.
    // GoogleTest accepts only letters, digits and underscores there, and two cases with one name
    // stop the run.
    const char* name;
    std::string text;
    // Compared as a whole, so the German wording, the brackets and the blanks inside a quoted line
    // are all part of what is tested.
    std::string message;
};

// Carries nothing but the parameter. Each RefusedCase in the list below becomes a test of its own,
// so one wrong message does not hide the next.
class PresetParseRefused : public ::testing::TestWithParam<RefusedCase> {};

// Runs the parser twice on the same text, first with an error string and then with a null pointer.
// A refusal has to be visible from the empty result alone, because callers may pass no string.
TEST_P(PresetParseRefused, FailsWithItsMessageAndNoPresets) {
    const RefusedCase& c = GetParam();
    // Starts with text that no case expects. If the parser returned without writing a message, the
    // comparison below would see "vorher" and fail.
    std::string error = "vorher";
    const std::vector<LauncherPreset> got = graphics_presets_parse(c.text, &error);
    // A refusal is all or nothing. In OrderNamesMissingTable the table [a] is complete and only
    // [b] is missing, yet [a] must not be returned either.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(error, c.message);
    // Without an error text the parse fails the same way.
    EXPECT_TRUE(graphics_presets_parse(c.text, nullptr).empty());
}

// A complete table that passes on its own, so a case that adds an order line to it fails for that
// line alone. It begins with its header and ends with a line end, which lets it stand before or
// after other text.
const std::string kTableA = "[a]\nlabel = \"A\"\nscale = \"2\"\n";

// Failures in single lines are reported before those that need the whole text.
// UnknownKeyBeforeTables has no order line either, yet its message names the key scale and not
// "kein order"; DoubleBracketHeader complains about the line and not about a missing [a]. The
// checks on a listed id come last: its table must exist, have a label that is not empty, and hold
// at least one setting besides the label. Changing the order of these checks changes messages here
// even if the same texts are still refused.
INSTANTIATE_TEST_SUITE_P(
    Messages, PresetParseRefused,
    ::testing::Values(
        RefusedCase{"UnknownKeyBeforeTables", "scale = \"2\"\n" + kTableA, "unbekannter Schlüssel scale"},
        RefusedCase{"OrderKeyIsCaseSensitive", "Order = [\"a\"]\n" + kTableA, "unbekannter Schlüssel Order"},
        RefusedCase{"OrderNotAList", "order = \"a\"\n" + kTableA, "order ist keine Liste in einer Zeile"},
        RefusedCase{"OrderOverTwoLines", "order = [\"a\",\n  \"b\"]\n" + kTableA,
                    "order ist keine Liste in einer Zeile"},
        RefusedCase{"OrderEmptyValue", "order =\n" + kTableA, "order ist keine Liste in einer Zeile"},
        RefusedCase{"OrderBareItem", "order = [\"a\", b]\n" + kTableA, "order enthält b"},
        RefusedCase{"OrderSingleQuotedItem", "order = ['a']\n" + kTableA, "order enthält 'a'"},
        RefusedCase{"OrderItemWithInnerQuote", "order = [\"a\"b\"]\n" + kTableA, "order enthält \"a\"b\""},
        RefusedCase{"LabelNotAString", "order = [\"a\"]\n[a]\nlabel = hoch\nscale = \"2\"\n",
                    "[a] label ist keine Zeichenkette"},
        RefusedCase{"LabelBoolean", "order = [\"a\"]\n[a]\nlabel = true\nscale = \"2\"\n",
                    "[a] label ist keine Zeichenkette"},
        RefusedCase{"SettingNumber", "order = [\"a\"]\n[a]\nlabel = \"A\"\nscale = 2\n",
                    "[a] scale ist weder Zeichenkette noch true/false"},
        RefusedCase{"SettingSingleQuoted", "order = [\"a\"]\n[a]\nlabel = \"A\"\nmode = 'x'\n",
                    "[a] mode ist weder Zeichenkette noch true/false"},
        RefusedCase{"SettingBooleanIsCaseSensitive", "order = [\"a\"]\n[a]\nlabel = \"A\"\nvsync = True\n",
                    "[a] vsync ist weder Zeichenkette noch true/false"},
        RefusedCase{"SettingEmptyValue", "order = [\"a\"]\n[a]\nlabel = \"A\"\nvsync =\n",
                    "[a] vsync ist weder Zeichenkette noch true/false"},
        // After the first table, order is just another setting of that table.
        RefusedCase{"OrderAfterFirstTable", kTableA + "order = [\"a\"]\n",
                    "[a] order ist weder Zeichenkette noch true/false"},
        RefusedCase{"DoubleBracketHeader", "order = [\"a\"]\n[[a]]\n", "Zeile nicht lesbar: [[a]]"},
        RefusedCase{"EmptyBrackets", "order = [\"a\"]\n[]\n", "Zeile nicht lesbar: []"},
        RefusedCase{"BlankBrackets", "order = [\"a\"]\n[ ]\n", "Zeile nicht lesbar: [ ]"},
        RefusedCase{"PlainTextKeepsItsBlanksLosesCr", "order = [\"a\"]\r\n  hallo welt \r\n",
                    "Zeile nicht lesbar:   hallo welt "},
        RefusedCase{"EmptyKey", "order = [\"a\"]\n= \"x\"\n", "Zeile nicht lesbar: = \"x\""},
        RefusedCase{"EmptyText", "", "kein order"},
        RefusedCase{"OnlyComments", "# order = [\"a\"]\n\n", "kein order"},
        RefusedCase{"TablesWithoutOrder", kTableA, "kein order"},
        RefusedCase{"IdTwiceInOrder", "order = [\"a\", \"a\"]\n" + kTableA, "a doppelt in order"},
        RefusedCase{"OrderNamesMissingTable", "order = [\"a\", \"b\"]\n" + kTableA, "keine Tabelle [b]"},
        RefusedCase{"TableNamesAreCaseSensitive", "order = [\"A\"]\n" + kTableA, "keine Tabelle [A]"},
        // Blanks inside the quotes belong to the id; table names are trimmed.
        RefusedCase{"BlanksInsideQuotedId", "order = [\" a\"]\n" + kTableA, "keine Tabelle [ a]"},
        RefusedCase{"NoLabel", "order = [\"a\"]\n[a]\nscale = \"2\"\n", "[a] ohne label"},
        RefusedCase{"EmptyLabel", "order = [\"a\"]\n[a]\nlabel = \"\"\nscale = \"2\"\n", "[a] ohne label"},
        // "Label" is an ordinary setting, so the table still has no label.
        RefusedCase{"LabelKeyIsCaseSensitive", "order = [\"a\"]\n[a]\nLabel = \"A\"\n", "[a] ohne label"},
        RefusedCase{"NoSettings", "order = [\"a\"]\n[a]\nlabel = \"A\"\n", "[a] setzt nichts"},
        // The later table of the same id is the one checked.
        RefusedCase{"LaterDuplicateTableCounts", "order = [\"a\"]\n" + kTableA + "[a]\nlabel = \"B\"\n",
                    "[a] setzt nichts"},
        // The first failure in file order ends the parse.
        RefusedCase{"FirstFailureWins", "order = [\"a\"]\n[a]\nlabel = x\nscale = 2\n",
                    "[a] label ist keine Zeichenkette"}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Parsing: accepted forms

void expect_presets(const std::string& text, const std::vector<LauncherPreset>& want) {
    // Holds old text on purpose: a successful parse has to clear the string, not merely leave it
    // alone, or a caller would show a stale message.
    std::string error = "vorher";
    const std::vector<LauncherPreset> got = graphics_presets_parse(text, &error);
    EXPECT_EQ(error, "");
    // Stops here on a different count, since the loop indexes got by the size of want. The
    // assertion returns from this helper only; a test that calls it again carries on with the next
    // text.
    ASSERT_EQ(got.size(), want.size()) << text;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Compares position by position, so the order of the presets counts as well as their
        // content.
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].label, want[i].label);
        // Values are the raw text of the file: a string keeps its quotes, as in "\"4\"", and a
        // boolean is the bare word true or false. The pairs are compared in order, repeated keys
        // included.
        EXPECT_EQ(got[i].values, want[i].values) << "preset " << want[i].id;
    }
}

// The [niedrig] table stands first in the text, but the order line names hoch first, so hoch is
// expected at index 0. The position of a table does not matter to the result.
TEST(PresetParse, TypicalFileInOrderOfTheOrderLine) {
    const std::string text =
        "# presets of this build\n"
        "order = [\"hoch\", \"niedrig\"]\n"
        "\n"
        "[niedrig]\n"
        "label = \"Niedrig (schnell)\"\n"
        "internal_resolution = \"1\"\n"
        "texture_filtering = false\n"
        "\n"
        "[hoch]\n"
        "label = \"Hoch\"\n"
        "internal_resolution = \"4\"   # 4x\n"
        "texture_filtering = true\n"
        "internal_resolution = \"5\"\n";
    // A setting given twice stays as two pairs. For hoch, internal_resolution is expected as "4",
    // then texture_filtering, then internal_resolution again as "5"; nothing is merged or moved.
    // The "# 4x" after the first value is cut off as a comment.
    expect_presets(text, {
        {"hoch", "Hoch", {{"internal_resolution", "\"4\""}, {"texture_filtering", "true"},
                          {"internal_resolution", "\"5\""}}},
        {"niedrig", "Niedrig (schnell)", {{"internal_resolution", "\"1\""}, {"texture_filtering", "false"}}},
    });
}

TEST(PresetParse, EmptyOrderListsGiveNoPresetsAndNoMessage) {
    // In the third text [a] has a label but no setting, which is refused with "[a] setzt nichts"
    // once the id is listed. Here order is empty, so the table is not checked and the parse
    // succeeds.
    for (const std::string text : {"order = []\n", "order = [ , ,]\n", "order=[]\n[a]\nlabel = \"x\"\n"}) {
        expect_presets(text, {});
    }
}

// The first order line gives b and a, the second adds c, so the result is b, a, c although the
// tables stand as a, b, c.
TEST(PresetParse, OrderListForms) {
    // Trailing comma and empty items are skipped; a second order line appends.
    expect_presets("order = [\"b\", , \"a\",]\norder = [\"c\"]\n" + kTableA +
                       "[b]\nlabel = \"B\"\nx = true\n[c]\nlabel = \"C\"\ny = \"1\"\n",
                   {{"b", "B", {{"x", "true"}}}, {"a", "A", {{"scale", "\"2\""}}}, {"c", "C", {{"y", "\"1\""}}}});
}

TEST(PresetParse, LinesAndCommentsForms) {
    // Blanks around brackets and ids, a comment after a header, a "#" inside
    // quotes, CRLF, a lone "\r" line, and no final line end.
    const std::string text =
        "  order = [ \"a#1\" ]  # the only one\r\n"
        "\r\n"
        "   [  a#1  ]   # header comment\r\n"
        "label = \"Mit # drin\" # after the quote\r\n"
        "\t color = \"#ff0000\"\r\n"
        "label = \"Zuletzt\"\r\n"
        "vsync = false";
    // "[  a#1  ]" loses everything from its "#" on, so it is not a header...
    std::string error;
    // The file is refused at the header line. The "#" cuts it to "[  a", which has no closing
    // bracket, while the "#" between quotes in the order line and in the label does no harm.
    EXPECT_TRUE(graphics_presets_parse(text, &error).empty());
    // The message quotes the line as it stood in the text: its three leading blanks and its
    // comment are kept and only the "\r" is gone. One blank of the message plus three of the line
    // make the four after the colon.
    EXPECT_EQ(error, "Zeile nicht lesbar:    [  a#1  ]   # header comment");

    // With an id that has no "#" the same file parses.
    std::string ok = text;
    // The 9 is the length of "[  a#1  ]". The search text has to be present exactly like this,
    // because replace throws when find returns npos.
    ok.replace(ok.find("[  a#1  ]"), 9, "[  a1  ]");
    // Five characters, counting both quotes. Searching with the quotes hits the id in the order
    // line, which must be changed together with the header or the table would be missing.
    ok.replace(ok.find("\"a#1\""), 5, "\"a1\"");
    // Of two labels in one table the later one counts, so "Mit # drin" gives way to "Zuletzt".
    // That differs from ordinary settings, which are all kept. The last line has no line end and
    // must still arrive as vsync.
    expect_presets(ok, {{"a1", "Zuletzt", {{"color", "\"#ff0000\""}, {"vsync", "false"}}}});
}

TEST(PresetParse, LaterTableOfSameIdReplacesEarlierOne) {
    // The second [a] starts from nothing: scale = "2" from kTableA is not expected in the result,
    // only vsync. The empty [b] is not listed in order and so causes no message.
    expect_presets("order = [\"a\"]\n" + kTableA + "[b]\n[a]\nlabel = \"Neu\"\nvsync = true\n",
                   {{"a", "Neu", {{"vsync", "true"}}}});
}

TEST(PresetParse, CrlfDoesNotChangeTheResult) {
    const std::string lf = "order = [\"a\"]\n\n" + kTableA + "vsync = true\n";
    std::string crlf;
    // Turns each "\n" into "\r\n" and copies the other characters one by one, so the two texts
    // differ in their line ends only, including the empty line after order.
    for (char c : lf) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    // The vsync line follows kTableA directly and so belongs to [a]. One expected list serves both
    // texts; a "\r" left at the end of a line would spoil the crlf run.
    const std::vector<LauncherPreset> want = {{"a", "A", {{"scale", "\"2\""}, {"vsync", "true"}}}};
    expect_presets(lf, want);
    expect_presets(crlf, want);
}

// The byte 0xe4 has to be the same in the order line and in the header for the id to find its
// table. When editing these literals, note that a hex escape takes in all hex digits that follow
// it, so the next character must not be one.
TEST(PresetParse, BytesAreNotInterpreted) {
    // Latin-1 and invalid UTF-8 pass through unchanged.
    expect_presets("order = [\"\xe4\"]\n[\xe4]\nlabel = \"Gr\xfc\xdf\xff\"\nk\xc3 = \"\x80\"\n",
                   {{"\xe4", "Gr\xfc\xdf\xff", {{"k\xc3", "\"\x80\""}}}});
}

// ---------------------------------------------------------------------------
// Matching

struct MatchCase {
    const char* name;
    // The settings text to be judged, in the form of a game's settings file and not of a preset
    // file.
    std::string text;
    // Index into kMatchPresets, or -1 when no preset is satisfied. Reordering or inserting presets
    // in that list therefore changes the numbers in the cases.
    int want;
};

// Holds no state; the presets come from kMatchPresets, which the cases share and do not change.
class PresetMatch : public ::testing::TestWithParam<MatchCase> {};

// 0 and 1 differ in one value; 2 is a subset of 0; 3 names a key no text has.
const std::vector<LauncherPreset> kMatchPresets = {
    preset("hoch", {{"scale", "\"4\""}, {"vsync", "true"}}),
    preset("mittel", {{"scale", "\"2\""}, {"vsync", "true"}}),
    preset("nur_scale", {{"scale", "\"4\""}}),
    preset("fehlt", {{"bloom", "true"}}),
};

// A preset is satisfied when each of its settings has the wanted value in [video]. Settings of the
// text that the preset does not mention are ignored, which is how the shorter preset 2 can fit.
TEST_P(PresetMatch, FirstSatisfiedPresetWins) {
    EXPECT_EQ(graphics_presets_match(kMatchPresets, GetParam().text), GetParam().want);
}

// SecondVideoTableDecides shows how the values are gathered: the first [video] gives scale 4 and
// vsync true, the scale 1 under [audio] is passed over, and the second [video] changes scale to 2
// while vsync stays. That is preset 1. In SubsetOnlyWhenEarlierFails preset 0 fails on vsync and
// preset 1 on scale, which leaves preset 2 with scale alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetMatch,
    ::testing::Values(
        MatchCase{"Exact", "[video]\nscale = \"4\"\nvsync = true\n", 0},
        MatchCase{"SecondPreset", "[video]\nscale = \"2\"\nvsync = true\n", 1},
        // An earlier matching preset wins over a later subset.
        MatchCase{"SubsetOnlyWhenEarlierFails", "[video]\nscale = \"4\"\nvsync = false\n", 2},
        MatchCase{"NothingFits", "[video]\nscale = \"3\"\nvsync = true\n", -1},
        MatchCase{"EmptyText", "", -1},
        // Quotes do not matter on either side.
        MatchCase{"QuotesIgnored", "[video]\nscale = 4\nvsync = \"true\"\n", 0},
        MatchCase{"BlanksAndCommentsIgnored", "[ video ]  # v\n  scale   =   \"4\"  # x\n\tvsync=true\n", 0},
        MatchCase{"CrlfAndNoFinalNewline", "[video]\r\nscale = \"2\"\r\nvsync = true", 1},
        MatchCase{"LastOccurrenceDecides", "[video]\nscale = \"2\"\nvsync = true\nscale = \"4\"\n", 0},
        MatchCase{"SecondVideoTableDecides",
                  "[video]\nscale = \"4\"\nvsync = true\n[audio]\nscale = \"1\"\n[video]\nscale = \"2\"\n", 1},
        MatchCase{"OtherTablesDoNotCount", "[audio]\nscale = \"4\"\nvsync = true\n[video]\n", -1},
        MatchCase{"LinesBeforeAnyTableDoNotCount", "scale = \"4\"\nvsync = true\n[video]\n", -1},
        MatchCase{"CapitalVideoIsAnotherTable", "[Video]\nscale = \"4\"\nvsync = true\n", -1},
        MatchCase{"CommentedOutSettingDoesNotCount", "[video]\n# scale = \"4\"\nvsync = true\n", -1},
        MatchCase{"KeysAreCaseSensitive", "[video]\nScale = \"4\"\nvsync = true\n", -1},
        MatchCase{"DoubleBracketLineDoesNotLeaveVideo", "[video]\n[[video.extra]]\nscale = \"4\"\nvsync = true\n", 0}),
    [](const ::testing::TestParamInfo<MatchCase>& i) { return std::string(i.param.name); });

// With no settings there is nothing that could differ, so such a preset fits even an empty text.
// Placed early in a list it would hide the presets after it.
TEST(PresetMatchEdges, PresetWithoutSettingsMatchesAnything) {
    const std::vector<LauncherPreset> presets = {preset("x", {{"bloom", "true"}}), preset("leer", {})};
    // Preset 0 needs bloom, which an empty text lacks, so the search goes on to index 1.
    EXPECT_EQ(graphics_presets_match(presets, ""), 1);
    // Both presets fit this text; the lower index is returned.
    EXPECT_EQ(graphics_presets_match(presets, "[video]\nbloom = true\n"), 0);
    EXPECT_EQ(graphics_presets_match({}, "[video]\nbloom = true\n"), -1);
}

// ---------------------------------------------------------------------------
// Applying

struct ApplyCase {
    const char* name;
    std::string text;
    // Written in this order when keys are new to the table. The values are raw, so the quotes of a
    // string belong to them and reach the output unchanged.
    Values values;
    // The complete text after applying, not only the changed table: line ends, blank lines and the
    // other tables are compared too.
    std::string want;
};

class PresetApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(PresetApply, WritesTheVideoTable) {
    const ApplyCase& c = GetParam();
    // Id and label have no influence on the output, so a fixed "p" will do.
    EXPECT_EQ(graphics_presets_apply(c.text, preset("p", c.values)), c.want);
}

// In NewKeysAfterLastNonBlankLineInPresetOrder, scale already exists and is rewritten where it
// stands. The new keys vsync and bloom go below "# tuned by hand", the last line that is not
// blank, and the two blank lines stay between them and [audio]. A replaced line is written anew as
// key = value, so the "# old" in ReplaceInPlaceKeepOthers disappears with it.
// KeyTwiceReplacedTwice changes both lines, since matching reads the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetApply,
    ::testing::Values(
        ApplyCase{"EmptyText", "", {{"scale", "\"4\""}, {"vsync", "true"}}, "[video]\nscale = \"4\"\nvsync = true\n"},
        ApplyCase{"NoVideoTableTrailingBlanksDropped", "[audio]\nvolume = 3\n\n\n", {{"scale", "\"4\""}},
                  "[audio]\nvolume = 3\n\n[video]\nscale = \"4\"\n"},
        ApplyCase{"OnlyBlankLines", "\n  \n", {{"scale", "\"4\""}}, "[video]\nscale = \"4\"\n"},
        ApplyCase{"ReplaceInPlaceKeepOthers",
                  "settings_format = 2\n[video]\nscale = \"1\"  # old\nfullscreen = true\n[audio]\nvolume = 3\n",
                  {{"scale", "\"4\""}},
                  "settings_format = 2\n[video]\nscale = \"4\"\nfullscreen = true\n[audio]\nvolume = 3\n"},
        ApplyCase{"NewKeysAfterLastNonBlankLineInPresetOrder",
                  "[video]\nscale = \"1\"\n# tuned by hand\n\n\n[audio]\nvolume = 3\n",
                  {{"vsync", "true"}, {"scale", "\"4\""}, {"bloom", "false"}},
                  "[video]\nscale = \"4\"\n# tuned by hand\nvsync = true\nbloom = false\n\n\n[audio]\nvolume = 3\n"},
        ApplyCase{"KeyTwiceReplacedTwice", "[video]\nscale = 1\nscale = 2\n", {{"scale", "\"4\""}},
                  "[video]\nscale = \"4\"\nscale = \"4\"\n"},
        ApplyCase{"SameKeyInOtherTableUntouched", "[audio]\nscale = 1\n[video]\nfullscreen = true\n",
                  {{"scale", "\"4\""}}, "[audio]\nscale = 1\n[video]\nfullscreen = true\nscale = \"4\"\n"},
        ApplyCase{"CapitalVideoNotRecognised", "[Video]\nscale = 1\n", {{"scale", "\"4\""}},
                  "[Video]\nscale = 1\n\n[video]\nscale = \"4\"\n"},
        ApplyCase{"CommentedOutSettingNotReplaced", "[video]\n# scale = 1\n", {{"scale", "\"4\""}},
                  "[video]\n# scale = 1\nscale = \"4\"\n"},
        ApplyCase{"OnlyFirstVideoTable", "[video]\nscale = 1\n[video]\nscale = 1\n", {{"scale", "\"4\""}},
                  "[video]\nscale = \"4\"\n[video]\nscale = 1\n"},
        ApplyCase{"EmptyVideoTableAtEnd", "[audio]\nvolume = 3\n[video]\n\n", {{"scale", "\"4\""}},
                  "[audio]\nvolume = 3\n[video]\nscale = \"4\"\n\n"},
        ApplyCase{"HeaderWithCommentAndBlanks", "[ video ] # v\nscale = 1\n", {{"scale", "true"}},
                  "[ video ] # v\nscale = true\n"},
        ApplyCase{"CrlfAndMissingFinalNewline", "a = 1\r\n[video]\r\nscale = 1", {{"scale", "\"4\""}},
                  "a = 1\n[video]\nscale = \"4\"\n"},
        ApplyCase{"NothingToSetOnlyNormalises", "[video]\r\nscale = 1", {}, "[video]\nscale = 1\n"}),
    [](const ::testing::TestParamInfo<ApplyCase>& i) { return std::string(i.param.name); });

// Ties the two functions together: what apply writes, match must be able to read, whatever the
// text looked like before.
TEST(PresetApplyThenMatch, FindsThePresetOrAnEarlierOneItSatisfies) {
    // The order is deliberate for the expectations below: nur_scale asks for a part of what hoch
    // sets and stands before it.
    const std::vector<LauncherPreset> presets = {
        preset("nur_scale", {{"scale", "\"4\""}}),
        preset("hoch", {{"scale", "\"4\""}, {"vsync", "true"}}),
        preset("mittel", {{"scale", "\"2\""}, {"vsync", "true"}, {"bloom", "false"}}),
    };
    // No table at all, a table in which each key has another value, and a CRLF text. In the last
    // one scale stands under [audio] and vsync is commented out, so neither may be taken for a
    // [video] setting.
    const std::vector<std::string> texts = {
        "",
        "[video]\nscale = \"1\"\nvsync = false\nbloom = true\n",
        "settings_format = 2\r\n[audio]\r\nscale = \"9\"\r\n[video]\r\n# vsync = true\r\n[hotkeys]\r\nf1 = \"x\"",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(graphics_presets_match(presets, graphics_presets_apply(text, presets[0])), 0) << text;
        // Applying hoch is answered with 0 and not 1, because scale "4" already satisfies
        // nur_scale at the lower index. The index found need not be the index applied.
        EXPECT_EQ(graphics_presets_match(presets, graphics_presets_apply(text, presets[1])), 0) << text;
        // mittel sets scale to "2", which rules out both earlier presets, so here the applied
        // preset itself is found.
        EXPECT_EQ(graphics_presets_match(presets, graphics_presets_apply(text, presets[2])), 2) << text;
    }
}

}  // namespace
}  // namespace kvr
