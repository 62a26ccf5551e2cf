// Which settings travel between the games, how they are merged into a game's
// file, and the file operations around a game run, on real folders.
#include <gtest/gtest.h>

#include <SDL3/SDL_log.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mods/shared_settings.h"
#include "support/log_capture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

using kvr::test::LogCapture;

// ---------------------------------------------------------------------------
// extract

struct ExtractCase {
    const char* name;
    std::string text;
    // Compared byte for byte, so layout is part of the contract: lines end in "\n", table names
    // are lower case without inner spaces, and a blank line separates tables from what precedes
    // them. The text itself does not start with that blank line when a table comes first.
    std::string want;
};

class SharedExtract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(SharedExtract, SharedPartOnly) { EXPECT_EQ(shared_settings_extract(GetParam().text), GetParam().want); }

// In TypicalFile, language, [paths] and p1_mode stay behind, and the comment in [controller] goes
// with them, while the comment and blank line inside [Video] survive. Only p1_mode to p5_mode and
// the multitap keys count as per game in [controller]; p6_mode is shared like rumble. A
// [controller] left with no shared key loses its header too, so the result can be "".
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedExtract,
    ::testing::Values(
        ExtractCase{"TypicalFile",
                    "# written by the game\n"
                    "settings_format = 3\n"
                    "language = \"de\"\n"
                    "[Video]\n"
                    "scale = \"4\"\n"
                    "# picked by hand\n"
                    "\n"
                    "vsync = true\n"
                    "[paths]\n"
                    "saves = \"saves\"\n"
                    "[controller]\n"
                    "# pad setup\n"
                    "p1_mode = \"pad\"\n"
                    "deadzone = 0.2\n"
                    "[audio]\n"
                    "volume = 80\n"
                    "[ HotKeys ]\n"
                    "f5 = \"save\"\n",
                    "settings_format = 3\n"
                    "\n[video]\nscale = \"4\"\n# picked by hand\n\nvsync = true\n"
                    "\n[controller]\ndeadzone = 0.2\n"
                    "\n[audio]\nvolume = 80\n"
                    "\n[hotkeys]\nf5 = \"save\"\n"},
        ExtractCase{"NothingShared", "language = \"de\"\n[paths]\nsaves = 1\n", ""},
        ExtractCase{"Empty", "", ""},
        ExtractCase{"SettingsFormatKeyAnyCase", "  Settings_Format=2\n# settings_format = 1\n", "  Settings_Format=2\n"},
        ExtractCase{"PerGameControllerKeysStayAnySpelling",
                    "[controller]\nmultitap = true\nMultitap_Port = 2\nmultitap_analog = false\n"
                    "p1_mode = 1\np2_mode = 1\nP3_MODE = 1\np4_mode = 1\np5_mode = 1\n# only comments left\n",
                    ""},
        ExtractCase{"ControllerKeepsOnlyKeyedLines",
                    "[controller]\n\n[[controller.pads]]\nrumble = true\n  # c\np6_mode = 1\n",
                    "[controller]\nrumble = true\np6_mode = 1\n"},
        ExtractCase{"TwoVideoTablesBothKept", "[video]\na = 1\n[x]\n[video]\nb = 2\n",
                    "[video]\na = 1\n\n[video]\nb = 2\n"},
        ExtractCase{"CrlfAndNoFinalNewline", "settings_format = 1\r\n[audio]\r\nvolume = 3", "settings_format = 1\n\n[audio]\nvolume = 3\n"},
        ExtractCase{"HeaderWithComment", "[paths] # per game\nsaves = 1\n[video] # shared\nscale = 2\n",
                    "[video]\nscale = 2\n"}),
    [](const ::testing::TestParamInfo<ExtractCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// merge

struct MergeCase {
    const char* name;
    std::string game;
    std::string shared;
    // The full file after the merge. Tables are separated by one blank line and CRLF becomes "\n",
    // even where the game's own lines are otherwise kept.
    std::string want;
};

class SharedMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SharedMerge, GameFileAfterMerge) {
    EXPECT_EQ(shared_settings_merge(GetParam().game, GetParam().shared), GetParam().want);
}

// The table order differs on purpose from what an empty game receives: [controller] stands before
// [hotkeys] here but comes last in the merged file, because a missing [controller] is appended
// after the other shared tables.
const std::string kShared =
    "settings_format = 3\n"
    "\n[audio]\nvolume = 80\n"
    "\n[video]\nscale = \"4\"\n"
    "\n[controller]\ndeadzone = 0.2\nrumble = true\n"
    "\n[hotkeys]\nf5 = \"save\"\n";

// [video], [audio] and [hotkeys] are swapped as whole tables, not key by key: a game's f1
// disappears when the shared table holds only f5. [controller] is mixed by line instead: shared
// keys, then the game's comments and per-game keys. The game's top lines stay, so settings_format
// = 2 survives a shared 3; only a blank game file takes the shared value. An empty shared text
// strips the shared tables, so a blank shared file has to be caught before merging.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedMerge,
    ::testing::Values(
        MergeCase{"EmptyGameTakesEverything", "", kShared,
                  "settings_format = 3\n\n[audio]\nvolume = 80\n\n[video]\nscale = \"4\"\n"
                  "\n[hotkeys]\nf5 = \"save\"\n\n[controller]\ndeadzone = 0.2\nrumble = true\n"},
        MergeCase{"BlankGameCountsAsEmpty", " \r\n\n", "settings_format = 3\n[video]\na = 1\n",
                  "settings_format = 3\n\n[video]\na = 1\n"},
        MergeCase{"GameKeepsItsOwnTopLinesAndOtherTablesInPlace",
                  "settings_format = 2\nlanguage = \"de\"\n[video]\nscale = \"1\"\n[paths]\nsaves = \"s\"\n"
                  "[audio]\nvolume = 10\n[hotkeys]\nf1 = \"x\"\n",
                  kShared,
                  "settings_format = 2\nlanguage = \"de\"\n\n[video]\nscale = \"4\"\n\n[paths]\nsaves = \"s\"\n"
                  "\n[audio]\nvolume = 80\n\n[hotkeys]\nf5 = \"save\"\n"
                  "\n[controller]\ndeadzone = 0.2\nrumble = true\n"},
        MergeCase{"TableMissingInSharedIsRemoved", "[audio]\nvolume = 10\n[video]\nscale = 1\n[misc]\nx = 1\n",
                  "[video]\nscale = 2\n", "[video]\nscale = 2\n\n[misc]\nx = 1\n"},
        MergeCase{"TablesMissingInGameAreAppendedInSharedOrder", "[misc]\nx = 1\n",
                  "[hotkeys]\nf5 = 1\n[audio]\nvolume = 3\n[video]\na = 1\n",
                  "[misc]\nx = 1\n\n[hotkeys]\nf5 = 1\n\n[audio]\nvolume = 3\n\n[video]\na = 1\n"},
        MergeCase{"FirstSharedTableOfANameWins", "[video]\nold = 1\n", "[video]\na = 1\n[video]\nb = 2\n",
                  "[video]\na = 1\n"},
        MergeCase{"ControllerSharedKeysFirstThenOwnCommentsAndPerGameKeys",
                  "[controller]\np2_mode = \"pad\"\n# my pad\n\ndeadzone = 0.1\nP1_Mode = 2\nmultitap = true\n",
                  "[controller]\ndeadzone = 0.3\nsensitivity = 2\np3_mode = \"x\"\n# shared comment\n",
                  "[controller]\ndeadzone = 0.3\nsensitivity = 2\np2_mode = \"pad\"\n# my pad\nP1_Mode = 2\n"
                  "multitap = true\n"},
        MergeCase{"NoSharedControllerKeepsOnlyGameSpecificLines",
                  "[controller]\ndeadzone = 0.1\n# pad\np1_mode = 1\n[controller]\nrumble = 1\n",
                  "[video]\na = 1\n", "[controller]\n# pad\np1_mode = 1\n\n[controller]\n\n[video]\na = 1\n"},
        MergeCase{"EveryControllerTableGetsTheSharedKeys", "[controller]\np1_mode = 1\n[x]\n[controller]\n",
                  "[controller]\nrumble = 1\n",
                  "[controller]\nrumble = 1\np1_mode = 1\n\n[x]\n\n[controller]\nrumble = 1\n"},
        MergeCase{"SharedPerGameKeysNeverArrive", "[misc]\n", "[controller]\np1_mode = 1\nmultitap = true\n",
                  "[misc]\n"},
        MergeCase{"EmptySharedStripsSharedTables", "settings_format = 2\n[video]\na = 1\n[controller]\np1_mode = 1\nrumble = 1\n",
                  "", "settings_format = 2\n\n[controller]\np1_mode = 1\n"},
        MergeCase{"CrlfOnBothSides", "[paths]\r\nx = 1\r\n[video]\r\na = 1", "[video]\r\na = 2\r\n",
                  "[paths]\nx = 1\n\n[video]\na = 2\n"},
        // A header with a comment must not hide the table: otherwise its
        // lines would stay as well and the game would get [video] twice.
        MergeCase{"HeaderWithCommentInGame", "[video] # mine\nscale = 1\n", "[video]\nscale = 2\n",
                  "[video]\nscale = 2\n"}),
    [](const ::testing::TestParamInfo<MergeCase>& i) { return std::string(i.param.name); });

// Repeated runs rely on this: if a second merge moved a blank line or doubled a key, the game's
// file would differ from its merged text each time and could not be left untouched.
TEST(SharedMergeProperty, MergingTheSameSharedTextTwiceChangesNothing) {
    // The input has CRLF, a per-game key with its comment, a shared key to be replaced and an
    // empty last table. The first merge normalises all this, which is why the test compares two
    // merged results and not the result with the input.
    const std::string game =
        "settings_format = 2\r\n[video]\r\nscale = 1\r\n[controller]\r\n# c\r\np1_mode = 2\r\nrumble = 0\r\n[paths]\r\n";
    const std::string once = shared_settings_merge(game, kShared);
    EXPECT_EQ(shared_settings_merge(once, kShared), once);
}

// ---------------------------------------------------------------------------
// load, store, apply, collect on real folders

class SharedFiles : public ::testing::Test {
protected:
    // The folder names end in "/" because the tests append file names directly, and the expected
    // log lines contain the same spelling.
    std::string config() const { return t_ / "play/config/"; }
    std::string game1() const { return t_ / "play/games/kvr1996/"; }
    std::string game2() const { return t_ / "play/games/kvr2000/"; }
    static std::string read(const std::string& p) { return test::read_file(p); }
    static bool exists(const std::string& p) {
        std::error_code ec;
        // The link itself is looked at, not its target, so a dangling link left behind would count
        // as existing. With the error code overload a missing path gives false instead of an
        // exception.
        return fs::exists(fs::symlink_status(p, ec));
    }
    // Googletest builds a new fixture object for each test, so every test starts with its own
    // folder and without any file from another one.
    test::TempDir t_;
};

// Follows the settings the whole way: collect takes the shared part of the first game into the
// config folder, apply merges it from there into the second game. Per-game values such as p1_mode,
// multitap and the saves path must not make the trip.
TEST_F(SharedFiles, RoundTripFromOneGameToTheOther) {
    // The first game ran and changed its picture, sound and controller.
    test::write_file(game1() + "settings.toml",
                     "settings_format = 3\nlanguage = \"de\"\n"
                     "[video]\nscale = \"4\"\nvsync = true\n"
                     "[audio]\nvolume = 70\n"
                     "[controller]\np1_mode = \"analog\"\nmultitap = true\ndeadzone = 0.25\n"
                     "[paths]\nsaves = \"one\"\n");
    // The CRLF here must arrive unchanged in both places: the ini files are copied whole, unlike
    // settings.toml, whose line ends are normalised.
    test::write_file(game1() + "input.ini", "[Pad1]\r\nUp = W\r\n");
    test::write_file(game1() + "keybinds.ini", "quicksave=F5\n");
    {
        // A successful collect is silent. The inner scope ends this capture before the one around
        // apply begins, so each count covers one call only.
        LogCapture log;
        shared_settings_collect(config(), game1());
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(read(config() + "settings.toml"),
              "settings_format = 3\n\n[video]\nscale = \"4\"\nvsync = true\n\n[audio]\nvolume = 70\n"
              "\n[controller]\ndeadzone = 0.25\n");
    EXPECT_EQ(read(config() + "input.ini"), "[Pad1]\r\nUp = W\r\n");
    EXPECT_EQ(read(config() + "keybinds.ini"), "quicksave=F5\n");

    // The second game has its own older settings and bindings.
    test::write_file(game2() + "settings.toml",
                     "settings_format = 2\n[video]\nscale = \"1\"\n[controller]\np1_mode = \"digital\"\n"
                     "deadzone = 0.1\n[paths]\nsaves = \"two\"\n");
    // A different binding for the same key shows that the copy replaces the file: no trace of F1
    // may remain afterwards.
    test::write_file(game2() + "keybinds.ini", "quicksave=F1\n");
    {
        LogCapture log;
        shared_settings_apply(config(), game2());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "kvr-collection: gemeinsame Einstellungen übernommen");
    }
    // The second game keeps settings_format = 2, its p1_mode and its [paths]. Its deadzone goes
    // from 0.1 to the shared 0.25, and [audio], which it did not have, is added at the end.
    EXPECT_EQ(read(game2() + "settings.toml"),
              "settings_format = 2\n\n[video]\nscale = \"4\"\nvsync = true\n"
              "\n[controller]\ndeadzone = 0.25\np1_mode = \"digital\"\n"
              "\n[paths]\nsaves = \"two\"\n\n[audio]\nvolume = 70\n");
    EXPECT_EQ(read(game2() + "input.ini"), "[Pad1]\r\nUp = W\r\n");
    EXPECT_EQ(read(game2() + "keybinds.ini"), "quicksave=F5\n");
    // New settings are written to a ".tmp" sibling that is then renamed over the real file, so a
    // finished run must leave no such name in either folder.
    for (const char* leftover : {"settings.toml.tmp", "input.ini.tmp", "keybinds.ini.tmp"}) {
        EXPECT_FALSE(exists(game2() + leftover)) << leftover;
        EXPECT_FALSE(exists(config() + leftover)) << leftover;
    }
}

TEST_F(SharedFiles, ApplyCreatesMissingGameSettings) {
    test::write_file(config() + "settings.toml", "settings_format = 3\n\n[video]\nscale = 2\n");
    // Nothing exists below the game folder yet, so apply has to create the folder as well. A
    // missing file is treated like a blank one and therefore also takes settings_format from the
    // shared text.
    shared_settings_apply(config(), game1());
    EXPECT_EQ(read(game1() + "settings.toml"), "settings_format = 3\n\n[video]\nscale = 2\n");
}

TEST_F(SharedFiles, ApplyWithoutSharedSettingsCopiesNothing) {
    test::write_file(config() + "input.ini", "shared");
    test::write_file(game1() + "input.ini", "own");
    LogCapture log;
    // The shared settings.toml decides whether anything is applied. Without it the shared
    // input.ini is held back too, although it exists, and the game keeps its own bindings.
    shared_settings_apply(config(), game1());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "kvr-collection: noch keine gemeinsamen Einstellungen in " + config());
    EXPECT_EQ(read(game1() + "input.ini"), "own");
    EXPECT_FALSE(exists(game1() + "settings.toml"));
}

TEST_F(SharedFiles, ApplyLeavesAnUnchangedSettingsFileAloneButCopiesTheIniFiles) {
    const std::string text = "settings_format = 3\n\n[video]\nscale = 2\n";
    test::write_file(config() + "settings.toml", text);
    test::write_file(config() + "keybinds.ini", "k");
    // An old time stamp on the game's file: a rewrite would give it a new one.
    test::write_file(game1() + "settings.toml", text);
    // Five hours is far more than any time stamp rounding, so a rewrite cannot go unnoticed. The
    // value is derived from a stamp the file system itself returned, which lets the exact
    // comparison below hold.
    const auto old_time = fs::last_write_time(game1() + "settings.toml") - std::chrono::hours(5);
    fs::last_write_time(game1() + "settings.toml", old_time);

    LogCapture log;
    shared_settings_apply(config(), game1());
    EXPECT_EQ(fs::last_write_time(game1() + "settings.toml"), old_time);
    EXPECT_EQ(read(game1() + "keybinds.ini"), "k");
    // The count is taken before the control below, whose second apply runs while the same capture
    // is still active.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "kvr-collection: gemeinsame Einstellungen übernommen");

    // The control: a differing shared text does rewrite it.
    test::write_file(config() + "settings.toml", "[video]\nscale = 3\n");
    // The merged text is now "settings_format = 3", then [video] with scale = 3. It differs from
    // the file on disk, so this time the file is written and gets a current time stamp.
    shared_settings_apply(config(), game1());
    EXPECT_NE(fs::last_write_time(game1() + "settings.toml"), old_time);
}

TEST_F(SharedFiles, CollectCopiesIniFilesEvenWithoutSettings) {
    test::write_file(config() + "settings.toml", "[video]\nscale = 1\n");
    test::write_file(game1() + "keybinds.ini", "quicksave=F5\n");
    // The game has neither settings.toml nor input.ini. Collect skips each missing source on its
    // own: the shared settings stay, no empty input.ini appears, and keybinds.ini still travels.
    shared_settings_collect(config(), game1());
    EXPECT_EQ(read(config() + "keybinds.ini"), "quicksave=F5\n");
    EXPECT_FALSE(exists(config() + "input.ini"));
    EXPECT_EQ(read(config() + "settings.toml"), "[video]\nscale = 1\n");
}

TEST_F(SharedFiles, NothingToShareNeverErasesSharedSettings) {
    const std::string shared = "settings_format = 3\n\n[video]\nscale = 2\n";
    test::write_file(config() + "settings.toml", shared);
    const std::string other = "[video]\nscale = 1\n\n[paths]\nx = 1\n";
    test::write_file(game2() + "settings.toml", other);

    // Game files without a shared part: empty, cut short, only per-game tables.
    for (const std::string game : {"", "\n\n", "language = 1\n[paths]\nx = 1\n", "[controller]\np1_mode = 1\n"}) {
        test::write_file(game1() + "settings.toml", game);
        test::write_file(game1() + "input.ini", "input");
        // All four texts have an empty shared part; the last one has a [controller] table, but
        // p1_mode is per game. Storing that empty result would wipe the shared settings for every
        // game, so collect must leave the file as it is.
        shared_settings_collect(config(), game1());
        EXPECT_EQ(read(config() + "settings.toml"), shared) << game;
        EXPECT_EQ(read(config() + "input.ini"), "input");  // whole files still travel
    }

    // A blank shared file is no shared settings: the game's file stays.
    test::write_file(config() + "settings.toml", " \r\n");
    // Started only after the collects, so the single expected line belongs to apply.
    LogCapture log;
    shared_settings_apply(config(), game2());
    EXPECT_EQ(read(game2() + "settings.toml"), other);
    // The config folder does hold an input.ini from the loop above, so this shows that a blank
    // settings.toml stops the ini copies as well.
    EXPECT_FALSE(exists(game2() + "input.ini"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "kvr-collection: noch keine gemeinsamen Einstellungen in " + config());
}

TEST_F(SharedFiles, FailedWritesKeepThePreviousFiles) {
    // Collect: the shared copy cannot be replaced (its sibling is a folder).
    test::write_file(config() + "settings.toml", "[video]\nscale = 1\n");
    // A folder under the temporary name makes the write fail even for root, whom a read-only mode
    // would not stop. The game's text is complete and has the one table the shared file has, so
    // nothing but the failed write can keep scale = 1 in place.
    fs::create_directories(config() + "settings.toml.tmp");
    test::write_file(game1() + "settings.toml", "[video]\nscale = 9\n");
    shared_settings_collect(config(), game1());
    EXPECT_EQ(read(config() + "settings.toml"), "[video]\nscale = 1\n");

    // Apply: the game's settings file is a folder; the rename fails and is
    // logged, the ini file is still copied, nothing is left behind.
    test::write_file(config() + "input.ini", "shared input");
    // The temporary file can be written this time; only renaming a file over a folder fails. Apply
    // must then delete the temporary file itself, which is checked below.
    fs::create_directories(game2() + "settings.toml");
    LogCapture log;
    shared_settings_apply(config(), game2());
    EXPECT_TRUE(fs::is_directory(game2() + "settings.toml"));
    EXPECT_FALSE(exists(game2() + "settings.toml.tmp"));
    EXPECT_EQ(read(game2() + "input.ini"), "shared input");
    ASSERT_EQ(log.lines().size(), 2u);
    // Only the fixed part of the message is compared, since the reason after the colon comes from
    // the system. The failure is logged first; the closing line follows because the ini files are
    // still handled.
    EXPECT_NE(log.lines()[0].find("settings.toml nicht geschrieben: "), std::string::npos) << log.lines()[0];
    EXPECT_EQ(log.lines()[1], "kvr-collection: gemeinsame Einstellungen übernommen");

    // The config folder is below a regular file: collect writes nothing (and logs it).
    test::write_file(t_ / "file", "x");
    shared_settings_collect(t_ / "file/config/", game1());
    EXPECT_EQ(read(t_ / "file"), "x");
}

TEST_F(SharedFiles, LoadPrefersTheSharedFileThenTheGamesSharedPart) {
    // An empty game folder means there is no game to fall back on. With neither a shared file nor
    // a game file the result is "", not an error.
    EXPECT_EQ(shared_settings_load(config(), ""), "");
    EXPECT_EQ(shared_settings_load(config(), game1()), "");

    test::write_file(game1() + "settings.toml", "language = 1\r\n[video]\r\nscale = 2\r\n[paths]\r\nx = 1\r\n");
    // The fallback goes through the same extraction as collect: language and [paths] are gone and
    // CRLF has become "\n". Nothing is stored by loading, as the next call without a game still
    // finds nothing.
    EXPECT_EQ(shared_settings_load(config(), game1()), "[video]\nscale = 2\n");
    EXPECT_EQ(shared_settings_load(config(), ""), "");

    // The shared file comes back byte for byte, not normalised.
    const std::string raw = "[VIDEO]\r\nscale = 3\r\n\r\n\r\n";
    test::write_file(config() + "settings.toml", raw);
    EXPECT_EQ(shared_settings_load(config(), game1()), raw);
}

TEST_F(SharedFiles, StoreWritesTheSharedFile) {
    // The config folder does not exist yet, so storing has to create it before it can write.
    ASSERT_TRUE(shared_settings_store(config(), "[video]\nscale = 4\n"));
    EXPECT_EQ(read(config() + "settings.toml"), "[video]\nscale = 4\n");
    EXPECT_FALSE(exists(config() + "settings.toml.tmp"));
    // Folders without their final "/" work too.
    std::string no_slash = config();
    no_slash.pop_back();
    // The text "x" is no settings line, yet it is written as given: store does not filter or
    // normalise what it is handed.
    ASSERT_TRUE(shared_settings_store(no_slash, "x\n"));
    EXPECT_EQ(read(config() + "settings.toml"), "x\n");

    test::write_file(t_ / "file", "x");
    // A path below a regular file cannot be created, not even by root, and the caller learns of it
    // through the return value.
    EXPECT_FALSE(shared_settings_store(t_ / "file/config/", "[video]\n"));
}

// The demo game's own settings file, cut after 120 bytes as when the game
// died writing it (inside [video], at "fullsc"): collected and then applied to
// the other game, it used to strip that game of its sound, hotkeys and
// controller settings and give it the line "fullsc".
TEST_F(SharedFiles, CutShortGameFileNeverReachesTheOtherGame) {
    const std::string demo = read(std::string(KVR_SOURCE_DIR) + "/examples/demo-project/games/kvr1996/config/settings.toml");
    const std::string other = read(std::string(KVR_SOURCE_DIR) + "/examples/demo-project/games/kvr2000/config/settings.toml");
    ASSERT_GT(demo.size(), 120u);
    // Bytes 114 to 119 are the last six of the 120 kept below. If the demo file is edited and the
    // cut moves, the test stops here instead of quietly checking a different cut.
    ASSERT_EQ(demo.substr(114, 6), "fullsc");
    test::write_file(game1() + "settings.toml", demo);
    // The intact file is collected first, so that there are good shared settings to lose. Each row
    // below must leave exactly this text in place.
    shared_settings_collect(config(), game1());
    const std::string shared = read(config() + "settings.toml");
    ASSERT_NE(shared.find("[audio]"), std::string::npos);

    struct Row {
        const char* what;
        std::string text;
        std::string why;
    };
    // Each row gets past the check that stops the one before it. The second ends with a whole
    // line, so only the missing [audio] gives it away. The third has [audio] and [hotkeys] as
    // empty tables, which count as present, and lacks [controller]. The fourth has that header and
    // a final line end, but its array is still open.
    const Row rows[] = {
        {"cut inside a line", demo.substr(0, 120), "die letzte Zeile hat kein Zeilenende (Datei unvollständig)"},
        {"cut at a line end", demo.substr(0, demo.find("[audio]")), "die Tabelle [audio] fehlt (Datei unvollständig)"},
        {"a shared table missing", "settings_format = 1\n[video]\nvsync = true\n[audio]\n[hotkeys]\n",
         "die Tabelle [controller] fehlt (Datei unvollständig)"},
        {"cut inside a value over several lines",
         demo.substr(0, demo.find("[controller]")) + "[controller]\nbutton_map = [\n  \"cross\",\n",
         "ein Wert über mehrere Zeilen ist nicht abgeschlossen (Datei unvollständig)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::write_file(game1() + "settings.toml", row.text);
        {
            LogCapture log;
            shared_settings_collect(config(), game1());
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0], "kvr-collection: " + game1() + "settings.toml nicht übernommen: " + row.why +
                                          "; die gemeinsamen Einstellungen bleiben, wie sie waren");
        }
        EXPECT_EQ(read(config() + "settings.toml"), shared);

        // The second game is reset in every round; otherwise the result of an earlier apply could
        // hide what the current row does.
        test::write_file(game2() + "settings.toml", other);
        shared_settings_apply(config(), game2());
        const std::string after = read(game2() + "settings.toml");
        // The p5_mode line can come only from the second game's own file, because extract and
        // merge both drop that key from shared text. The other entries sit in tables that apply
        // takes from the shared file.
        for (const char* kept : {"[audio]", "master_volume = 80", "[hotkeys]", "deadzone = 0.15", "vibration = true",
                                 "p5_mode = \"digital\""})
            EXPECT_NE(after.find(kept), std::string::npos) << kept << " in\n" << after;
        // The line ends on both sides restrict the search to a line that is just "fullsc", so a
        // complete key starting with the same letters does not match.
        EXPECT_EQ(after.find("\nfullsc\n"), std::string::npos) << after;
    }
}

// A value over several lines (an array, a string in triple quotes) travels
// whole, and the result is still TOML: checked with Python's own reader
// where there is one.
TEST_F(SharedFiles, MultiLineValuesTravelWhole) {
    // Two traps for line-by-line reading: "[not a table]" inside the string looks like a header
    // that would end [video] and cut off vsync, and the array lines in [controller] have no "=",
    // so a filter that keeps only keyed lines would drop them.
    test::write_file(game1() + "settings.toml",
                     "settings_format = 1\n"
                     "[video]\nshader = \"\"\"\nline one\n[not a table]\n\"\"\"\nvsync = true\n"
                     "[audio]\nvolume = 3\n"
                     "[hotkeys]\nchord = [\n  \"Ctrl\",\n  \"F1\",\n]\n"
                     "[controller]\nbutton_map = [\n    \"cross\",\n    \"circle\",\n]\n"
                     "deadzone = 0.2\np1_mode = \"analog\"\n");
    shared_settings_collect(config(), game1());
    const std::string shared = read(config() + "settings.toml");
    EXPECT_NE(shared.find("button_map = [\n    \"cross\",\n    \"circle\",\n]\ndeadzone = 0.2\n"), std::string::npos)
        << shared;

    test::write_file(game2() + "settings.toml",
                     "settings_format = 1\n[video]\nvsync = false\n[audio]\nvolume = 9\n[hotkeys]\n"
                     "[controller]\nbutton_map = [\"square\"]\np1_mode = \"digital\"\n[game]\nlanguage = \"en\"\n");
    shared_settings_apply(config(), game2());
    const std::string after = read(game2() + "settings.toml");
    EXPECT_NE(after.find("[controller]\nbutton_map = [\n    \"cross\",\n    \"circle\",\n]\ndeadzone = 0.2\n"
                         "p1_mode = \"digital\"\n"),
              std::string::npos)
        << after;
    // The game's one-line button_map is replaced by the shared array of four lines. If any of it
    // stayed, the key would appear twice, which TOML forbids.
    EXPECT_EQ(after.find("square"), std::string::npos) << after;

    // The text checks above have already run by now, so a machine without tomllib skips only the
    // parsing, not the whole test.
    const test::ProcessResult probe = test::run_process({"python3", "-c", "import tomllib"});
    if (probe.exit_code != 0) GTEST_SKIP() << "no Python with tomllib to read the result";
    const test::ProcessResult r = test::run_process(
        {"python3", "-c",
         "import json, sys, tomllib\n"
         "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
         "print(json.dumps([d['controller']['button_map'], d['hotkeys']['chord'], d['video']['shader'],"
         " d['controller']['p1_mode'], d['game']['language']]))\n",
         game2() + "settings.toml"});
    // Python ends with a non-zero code when the file is not valid TOML or one of the requested
    // keys is missing, so this check covers both.
    ASSERT_EQ(r.exit_code, 0) << r.err << after;
    // TOML drops the line end right after the opening quotes, so the shader value starts with
    // "line one". The first three values come from the first game, "digital" and "en" from the
    // second.
    EXPECT_EQ(r.out, "[[\"cross\", \"circle\"], [\"Ctrl\", \"F1\"], \"line one\\n[not a table]\\n\", \"digital\", \"en\"]\n");
}

// A game file that ends inside an open value (an array whose "]" never
// came): merging tables in after it would hand them to that value, so the
// file is left as the game wrote it, and the open value is never shared.
TEST_F(SharedFiles, AnOpenValueIsNeitherSharedNorMergedInto) {
    const std::string open = "settings_format = 1\n[video]\nvsync = true\n[controller]\nbutton_map = [\n  \"cross\",\n";
    // The whole button_map entry is left out, not just its unfinished lines. No other key remains
    // in [controller], so its header goes too.
    EXPECT_EQ(shared_settings_extract(open), "settings_format = 1\n\n[video]\nvsync = true\n");
    // Merge filters its shared side in the same way and does not rely on the caller having
    // extracted it first.
    EXPECT_EQ(shared_settings_merge("[paths]\nx = 1\n", open + "\n"),
              "[paths]\nx = 1\n\n[video]\nvsync = true\n");

    // Both a changed vsync and an extra [audio] are on offer, so any merge at all would show in
    // the game's file.
    test::write_file(config() + "settings.toml", "[video]\nvsync = false\n\n[audio]\nvolume = 1\n");
    test::write_file(game1() + "settings.toml", open);
    LogCapture log;
    shared_settings_apply(config(), game1());
    EXPECT_EQ(read(game1() + "settings.toml"), open);
    // Refusing the settings file does not end the run: the reason is logged first, then the usual
    // closing line.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "kvr-collection: " + game1() +
                                  "settings.toml nicht angepasst: ein Wert über mehrere Zeilen ist nicht abgeschlossen");
    EXPECT_EQ(log.lines()[1], "kvr-collection: gemeinsame Einstellungen übernommen");
}

}  // namespace
}  // namespace kvr
