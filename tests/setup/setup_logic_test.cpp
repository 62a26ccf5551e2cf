/*
 * Exercises the logic behind the setup step: judging an install folder, classifying disc images,
 * assembling script command lines and checking Android readiness. Pure functions are driven by
 * tables of inputs and expected results, with a trace label or the inputs naming the failing row.
 * Functions that read the disk get a fresh temporary folder, where the order of the steps matters
 * because later expectations build on files and folders created earlier. Command builders are
 * compared element by element, so a changed argument order fails as surely as a missing argument.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_files.h"
#include "setup/setup_logic.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Install folder

TEST(CheckRoot, LengthCharactersAndSpaceRules) {
    // The pair brackets the limit: 80 characters are still accepted, 81 are not.
    const std::string p80(80, 'a');
    const std::string p81(81, 'a');
    // 79 ASCII characters plus one umlaut (two bytes) = 80 characters.
    const std::string umlaut80 = std::string(79, 'a') + "\xC3\xBC";
    // The two verdicts are independent. Switching the length rule off clears too_long for 81
    // characters but leaves bad_chars set for the umlaut, so a folder can be refused for its
    // characters alone.
    struct Case {
        const char* what;
        std::string root;
        bool check_length;
        bool too_long;
        bool bad_chars;
    };
    const Case cases[] = {
        {"80 characters pass", p80, true, false, false},
        {"81 characters are too long", p81, true, true, false},
        {"length rule off", p81, false, false, false},
        {"umlaut counts once, is non-ASCII", umlaut80, true, false, true},
        {"umlaut with length rule off", umlaut80, false, false, true},
        {"typographic dash", "C:/Spiele/KVR \xE2\x80\x93 neu", true, false, true},
        {"ASCII punctuation and spaces", "C:/Spiele (alt)/K-V_R & co!", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One game, no toolchain, 2^40 free bytes and a writable folder keep space and write
        // access out of the picture; only the text of the path varies here.
        const RootCheck r = check_root(c.root, c.check_length, 1, false, 1ull << 40, true);
        EXPECT_EQ(r.too_long, c.too_long);
        EXPECT_EQ(r.bad_chars, c.bad_chars);
    }
}

// The need is 2^30 bytes per game plus 1288490188 for the toolchain. Two games with toolchain: 2 *
// 1073741824 + 1288490188 = 3435973836. Space is low only when free is strictly below the need, so
// equality passes and a need of 0 is met by 0 free bytes.
TEST(CheckRoot, NeededBytes) {
    struct Case {
        int games;
        bool toolchain;
        std::uint64_t free;
        std::uint64_t need;
        bool low;
    };
    const Case cases[] = {
        {2, true, 0, 3435973836ull, true},
        {2, true, 3435973836ull, 3435973836ull, false},   // exactly enough
        {2, true, 3435973835ull, 3435973836ull, true},
        {1, false, 1ull << 30, 1ull << 30, false},
        {0, false, 0, 0, false},
        {0, true, 0, 1288490188ull, true},
        {-1, false, 0, 0, false},  // nonsense count: no need, not a wrapped-around one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.games << " games, toolchain " << c.toolchain);
        // The path is short plain ASCII, so only the counts matter. Free space and the writable
        // flag are handed in by the caller and come back in the result, which is why false is
        // expected below.
        const RootCheck r = check_root("/x", true, c.games, c.toolchain, c.free, false);
        EXPECT_EQ(r.need_bytes, c.need);
        EXPECT_EQ(r.low_space, c.low);
        EXPECT_EQ(r.free_bytes, c.free);
        EXPECT_FALSE(r.writable);
    }
}

TEST(ProbeRoot, WritableFolderAndFailingFolders) {
    test::TempDir dir;
    // Both variables are reused for all the calls below. After the first call they hold true and a
    // positive number, so the failing calls must overwrite them instead of leaving the old values
    // standing.
    std::uint64_t free = 0;
    bool writable = false;
    probe_root(dir.path(), free, writable);
    EXPECT_TRUE(writable);
    EXPECT_GT(free, 0u);
    // The probe writes a file of this name to test access and has to remove it again, or the
    // user's folder would keep a stray file.
    EXPECT_FALSE(fs::exists(fs_path(dir / ".kvr-write-test")));

    // A path through a regular file can be neither written nor measured.
    test::write_file(dir / "datei", "x");
    probe_root(dir / "datei/unter", free, writable);
    EXPECT_FALSE(writable);
    EXPECT_EQ(free, 0u);

    // A folder that does not exist yet reports no space and no write access; the probe neither
    // creates it nor falls back to its parent.
    probe_root(dir / "gibt-es-nicht", free, writable);
    EXPECT_FALSE(writable);
    EXPECT_EQ(free, 0u);

    // A leftover folder of the probe's name makes the write fail, space still reported.
    fs::create_directories(fs_path(dir / ".kvr-write-test/x"));
    // free is 0 from the previous call, so a positive value here proves that space was measured
    // again although the write failed. The two results do not depend on each other.
    probe_root(dir.path(), free, writable);
    EXPECT_FALSE(writable);
    EXPECT_GT(free, 0u);
}

TEST(PathIsFile, OnlyRegularFiles) {
    test::TempDir dir;
    // The file is empty on purpose: existence as a regular file counts, not its size.
    test::write_file(dir / "f", "");
    EXPECT_TRUE(path_is_file(dir / "f"));
    EXPECT_FALSE(path_is_file(dir.path()));
    EXPECT_FALSE(path_is_file(dir / "fehlt"));
    EXPECT_FALSE(path_is_file(dir / "f/unter"));
    EXPECT_FALSE(path_is_file(""));
}

// ---------------------------------------------------------------------------
// Disc verdicts

TEST(ClassifyDisc, FirstMatchingRuleWins) {
    // The rules are tried in order. A missing file wins even when both codes are 0. Next, first ==
    // 0 means recognized whatever second holds. Only first == 3 looks at second, where 0 gives
    // WrongGame and the other tested values give UnknownImage. The remaining codes for first end
    // in CheckFailed, even with second == 0.
    struct Case {
        bool exists;
        int first, second;
        DiscStatus status;
    };
    const Case cases[] = {
        {false, 0, 0, DiscStatus::NotFound},       {true, 0, 3, DiscStatus::Recognized},
        {true, 3, -1, DiscStatus::UnknownImage},   {true, 3, 0, DiscStatus::WrongGame},
        {true, 3, 3, DiscStatus::UnknownImage},    {true, 3, 1, DiscStatus::UnknownImage},
        {true, 1, 0, DiscStatus::CheckFailed},     {true, -1, -1, DiscStatus::CheckFailed},
        {true, 2, 0, DiscStatus::CheckFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exists << " " << c.first << " " << c.second);
        EXPECT_EQ(classify_disc(c.exists, c.first, c.second), c.status);
    }
}

TEST(DiscStatusText, EveryVerdict) {
    // Relies on the catalogue order, with Kalvaro at index 0 and Kalvaro 2 at index 1. The second
    // argument is the game the disc was chosen for, the third the other one.
    const CollectionGame& g1 = kGames[0];
    const CollectionGame& g2 = kGames[1];
    EXPECT_EQ(disc_status_text(DiscStatus::None, g1, &g2), "");
    EXPECT_EQ(disc_status_text(DiscStatus::Checking, g1, &g2), "Wird geprüft...");
    EXPECT_EQ(disc_status_text(DiscStatus::Recognized, g1, &g2), "Kalvaro (SLES-04417) erkannt");
    EXPECT_EQ(disc_status_text(DiscStatus::Recognized, g2, &g1), "Kalvaro 2 (SLES-05826) erkannt");
    EXPECT_EQ(disc_status_text(DiscStatus::UnknownImage, g1, &g2), "Unbekanntes Image: Prüfsumme passt nicht");
    // The text names the other game, not the one asked for, since that is what the disc turned out
    // to be.
    EXPECT_EQ(disc_status_text(DiscStatus::WrongGame, g2, &g1), "Falsches Spiel: das ist Kalvaro");
    // Without another game to name, the text falls back to a general wording, so the pointer may
    // be null.
    EXPECT_EQ(disc_status_text(DiscStatus::WrongGame, g2, nullptr), "Falsches Spiel: das ist ein anderes Spiel");
    EXPECT_EQ(disc_status_text(DiscStatus::NotFound, g1, &g2), "Datei nicht gefunden");
    EXPECT_EQ(disc_status_text(DiscStatus::Deferred, g1, &g2), "CHD-Abbild: wird beim Bauen geprüft");
    EXPECT_EQ(disc_status_text(DiscStatus::CheckFailed, g1, &g2), "Prüfung fehlgeschlagen");
    // Numbers cast into the enum from outside yield an empty text, just as None does, instead of
    // reading past a table.
    EXPECT_EQ(disc_status_text(static_cast<DiscStatus>(8), g1, &g2), "");
    EXPECT_EQ(disc_status_text(static_cast<DiscStatus>(-1), g1, &g2), "");
}

TEST(DiscCheckDeferred, ChdExtensionInAnyCase) {
    EXPECT_TRUE(disc_check_deferred("spiel.chd"));
    EXPECT_TRUE(disc_check_deferred("spiel.CHD"));
    EXPECT_TRUE(disc_check_deferred("/a/b.ChD"));
    // A bare ".chd" counts too. std::filesystem treats such a name as a stem without extension, so
    // switching to path::extension() would break this case.
    EXPECT_TRUE(disc_check_deferred(".chd"));
    EXPECT_FALSE(disc_check_deferred("chd"));
    // Only the end of the name decides; ".chd" in the middle does not defer the check.
    EXPECT_FALSE(disc_check_deferred("spiel.chd.bin"));
    EXPECT_FALSE(disc_check_deferred("spiel.cue"));
    EXPECT_FALSE(disc_check_deferred(""));
}

TEST(ReadDiscCfg, FirstLineWithoutLineEnd) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string content;
        std::string first;
    };
    const Case cases[] = {
        {"CRLF", "D:/img/spiel.cue\r\nzweite\r\n", "D:/img/spiel.cue"},
        {"LF", "/img/spiel.cue\nzweite\n", "/img/spiel.cue"},
        {"no line end", "/img/ä.cue", "/img/ä.cue"},
        {"empty file", "", ""},
        {"empty first line", "\nzweite\n", ""},
        {"several CRs", "/x.cue\r\r\n", "/x.cue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is rewritten for each row, so a row sees only its own content. The line
        // end is stripped completely: "/x.cue\r\r\n" loses both CRs, not just one.
        test::write_file(dir / "disc.cfg", c.content);
        EXPECT_EQ(read_disc_cfg(dir.path()), c.first);
    }
    // A missing file and a folder named disc.cfg both read as an empty string, the same result as
    // an empty file, so callers cannot tell these cases apart.
    EXPECT_EQ(read_disc_cfg(dir / "fehlt"), "");
    fs::create_directories(fs_path(dir / "ordner/disc.cfg"));
    EXPECT_EQ(read_disc_cfg(dir / "ordner"), "");
}

// ---------------------------------------------------------------------------
// Script command lines

TEST(PythonCommand, SearchRules) {
    struct Case {
        const char* what;
        bool windows;
        std::string path;
        std::set<std::string> present;
        Strings expected;
        // Recording the candidates shows what the result alone cannot: that the search stops at
        // the first hit and which paths are skipped. For "/usr/bin::/opt/py///" the empty piece
        // must be dropped before slashes are trimmed, because "/" also trims to nothing yet has to
        // yield "/python3".
        Strings asked;  // every candidate looked at, in order
    };
    const Case cases[] = {
        {"empty piece skipped, slashes removed", false, "/usr/bin::/opt/py///", {"/opt/py/python3"},
         {"/opt/py/python3"}, {"/usr/bin/python3", "/opt/py/python3"}},
        {"first hit wins", false, "/a:/b", {"/a/python3", "/b/python3"}, {"/a/python3"}, {"/a/python3"}},
        {"root alone", false, "/", {"/python3"}, {"/python3"}, {"/python3"}},
        {"all slashes", false, "///", {}, {}, {"/python3"}},
        {"nothing found", false, "/a:/b:", {}, {}, {"/a/python3", "/b/python3"}},
        {"empty PATH", false, "", {"/usr/bin/python3"}, {}, {}},
        {"windows ignores PATH", true, "/usr/bin", {"/usr/bin/python3"}, {}, {"C:/K/.tools/python/python.exe"}},
        {"windows own python", true, "", {"C:/K/.tools/python/python.exe"}, {"C:/K/.tools/python/python.exe"},
         {"C:/K/.tools/python/python.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings asked;
        // The existence test is passed in as a function, so both platform branches run on any
        // machine without touching its files.
        const auto got = python_command("C:/K", c.windows, c.path, [&](const std::string& p) {
            asked.push_back(p);
            return c.present.count(p) > 0;
        });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(FindPython, FindsPython3OnThisPath) {
    // The Windows rule looks only below the given root, where nothing is installed in this test.
    if (kIsWindows) GTEST_SKIP() << "Windows uses only the project's own Python";
    // The test machine has python3 on PATH (the project scripts need it).
    const Strings py = find_python("/nirgends");
    // ASSERT rather than EXPECT, because the lines below index the first element and must not run
    // on an empty list.
    ASSERT_EQ(py.size(), 1u);
    EXPECT_TRUE(path_is_file(py[0]));
    // "/python3" is 8 characters long, so the last 8 characters must be the complete file name.
    EXPECT_EQ(py[0].substr(py[0].size() - 8), "/python3");
}

TEST(BuildCmd, ExampleVectorElementByElement) {
    BuildRequest r;
    // The catalogue id becomes the flag, "kvr1996" giving "--kvr1996", and the path follows as its
    // own element, so blanks in it need no quoting.
    r.discs["kvr1996"] = "D:/img/game.cue";
    r.jobs = 4;
    const Strings expected{"C:/K/.tools/python/python.exe",
                           "C:/K/tools/build_all.py",
                           "--kvr1996",
                           "D:/img/game.cue",
                           "--install",
                           "C:/K/play",
                           "--no-launcher",
                           "--json-progress",
                           "--stop-on-stdin-eof",
                           "--jobs",
                           "4"};
    EXPECT_EQ(build_cmd({"C:/K/.tools/python/python.exe"}, "C:/K", r), expected);
}

TEST(BuildCmd, OptionalParts) {
    // These arguments appear in every request below. Disc flags go before them, optional flags
    // after them.
    const Strings fixed{"--install", "/r/play", "--no-launcher", "--json-progress", "--stop-on-stdin-eof"};
    auto cmd = [](const BuildRequest& r) {
        Strings v = build_cmd({"py"}, "/r", r);
        // Skipping two elements is right only because the interpreter prefix here is the single
        // "py"; a longer prefix would shift the script name into the result.
        return Strings(v.begin() + 2, v.end());  // without interpreter and script
    };
    auto join = [](Strings a, const Strings& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        BuildRequest r;
        Strings expected;
    };
    std::vector<Case> cases;
    {
        BuildRequest r;
        r.discs = {{"kvr2000", "/b.iso"}, {"kvr1996", "/a.cue"}, {"fremd", "/c.iso"}};
        cases.push_back({"catalogue order, unknown ids ignored", r, join({"--kvr1996", "/a.cue", "--kvr2000", "/b.iso"}, fixed)});
    }
    {
        BuildRequest r;
        r.discs = {{"kvr2000", "/b.iso"}};
        cases.push_back({"only the second game", r, join({"--kvr2000", "/b.iso"}, fixed)});
    }
    {
        BuildRequest r;
        r.discs = {{"kvr1996", ""}};
        cases.push_back({"empty path is no disc", r, fixed});
    }
    for (int jobs : {0, -3}) {
        BuildRequest r;
        r.jobs = jobs;
        cases.push_back({"jobs not positive", r, fixed});
    }
    {
        BuildRequest r;
        r.jobs = 12;
        cases.push_back({"jobs 12", r, join(fixed, {"--jobs", "12"})});
    }
    // Only the exact lower-case "dev" produces a flag. Other spellings and unknown types are
    // dropped silently, without an error.
    for (const char* t : {"release", "Dev", "DEV", "", "debug"}) {
        BuildRequest r;
        r.build_type = t;
        cases.push_back({"build type without flag", r, fixed});
    }
    {
        BuildRequest r;
        // Every optional setting at once fixes the order of the tail: jobs, build type, bios, then
        // the hash switch.
        r.build_type = "dev";
        r.bios = "/bios/scph.bin";
        r.skip_hash_check = true;
        r.jobs = 2;
        cases.push_back({"all options in order", r,
                         join(fixed, {"--jobs", "2", "--build-type", "dev", "--bios", "/bios/scph.bin",
                                      "--skip-hash-check"})});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cmd(c.r), c.expected);
    }
}

TEST(ScriptCmds, OtherBuilders) {
    const Strings py{"/usr/bin/python3", "-X", "utf8"};  // a longer prefix is copied as it is
    EXPECT_EQ(tools_check_cmd(py, "/r"), (Strings{"/usr/bin/python3", "-X", "utf8", "/r/tools/kvr_tools.py", "check"}));
    EXPECT_EQ(fetch_toolchain_cmd({"p"}, "/r"), (Strings{"p", "/r/tools/kvr_tools.py", "fetch", "toolchain"}));
    // Both the config path and the project root are derived from the game id, so the id has to
    // match the folder name under games.
    EXPECT_EQ(verify_disc_cmd({"p"}, "/r", "kvr2000", "/d/x.iso", false),
              (Strings{"p", "/r/velkor/velkor_cli.py", "verify-disc", "--config", "/r/games/kvr2000/game.toml",
                       "--project-root", "/r/games/kvr2000", "--disc", "/d/x.iso", "--json-progress"}));
    EXPECT_EQ(verify_disc_cmd({"p"}, "/r", "kvr1996", "/d/x.iso", true).back(), "--skip-hash-check");
    EXPECT_EQ(android_cmd({"p"}, "/r", {"build", "--x"}), (Strings{"p", "/r/tools/kvr_android.py", "build", "--x"}));
    // An empty prefix is not an error; the command then starts with the script itself.
    EXPECT_EQ(tools_check_cmd({}, "/r"), (Strings{"/r/tools/kvr_tools.py", "check"}));
}

// A non-zero exit counts as a failure of the check itself only if no blocking item was reported.
// With a blocking item the code 2 is already explained by the report; a mere hint does not explain
// it. Exit code 0 is never a failure.
TEST(ToolsCheckFailed, OnlyNonZeroWithoutBlockingReport) {
    SetupEvent blocking;
    blocking.kind = EventKind::missing;
    blocking.blocking = true;
    SetupEvent hint;
    // blocking is left at its default here, which has to be false for this event to act as a mere
    // hint.
    hint.kind = EventKind::missing;
    EXPECT_FALSE(tools_check_failed(2, {blocking}));
    EXPECT_FALSE(tools_check_failed(2, {hint, blocking}));
    EXPECT_TRUE(tools_check_failed(2, {}));
    EXPECT_TRUE(tools_check_failed(2, {hint}));
    EXPECT_TRUE(tools_check_failed(-1, {}));
    EXPECT_FALSE(tools_check_failed(0, {}));
    EXPECT_FALSE(tools_check_failed(0, {hint}));
}

// ---------------------------------------------------------------------------
// Android readiness

TEST(AndroidReadiness, GamesReadyAndNeededSpace) {
    test::TempDir dir;
    const std::string root = dir.path();
    EXPECT_FALSE(android_games_ready(root));
    fs::create_directories(fs_path(root + "/play/games/kvr1996/disc.cfg"));
    EXPECT_FALSE(android_games_ready(root)) << "a folder named disc.cfg does not count";
    // One game with a real disc.cfg is enough: kvr1996 still has only the folder of that name.
    test::write_file(root + "/play/games/kvr2000/disc.cfg", "/x.iso\n");
    EXPECT_TRUE(android_games_ready(root));

    EXPECT_EQ(android_need_bytes(root, {}), 300000000u);
    EXPECT_EQ(android_need_bytes(root, {"kvr1996", "kvr2000"}), 2200000000u);
    // An id outside the catalogue is still counted as a game to be built, unlike in build_cmd,
    // which ignores it.
    EXPECT_EQ(android_need_bytes(root, {"fremd"}), 1050000000u);
    // A game whose build folder exists no longer adds to the need, so the list of two now costs as
    // much as one unbuilt game.
    fs::create_directories(fs_path(root + "/games/kvr2000/build-release-android-arm64"));
    EXPECT_EQ(android_need_bytes(root, {"kvr1996", "kvr2000"}), 1050000000u);
    // A regular file under the build folder's name does not count as a finished build, so the full
    // need for one game remains.
    test::write_file(root + "/games/kvr1996/build-release-android-arm64", "kein Ordner");
    EXPECT_EQ(android_need_bytes(root, {"kvr1996"}), 1050000000u);
}

}  // namespace
}  // namespace kvr
