// Size and SHA-1 of the demo disc images, hashed as the verifier hashes them,
// beside the known dumps of the demo project's game.toml.
#include "setup/disc_digest.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_timer.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(KVR_SOURCE_DIR) + "/examples/demo-project";

// Waits for the result with a deadline that only catches a hang.
bool wait_result(DiscDigest& d, const std::string& path, DigestResult& out) {
    // Up to 60,000 polls with a pause of at least 1 ms each, so a hang is reported after a minute
    // or somewhat more. A failed digest also counts as a result: callers must look at out.ok as
    // well.
    for (int i = 0; i < 60 * 1000; ++i) {
        if (d.result(path, out)) return true;
        SDL_Delay(1);
    }
    return false;
}

TEST(KnownDumps, ReadFromTheGamesToml) {
    const auto dumps = read_known_dumps(kDemo, "kvr2000");
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0].name, "Kalvaro 2 (Europe) [demo, cue/bin, 2 tracks]");
    EXPECT_EQ(dumps[0].format, "cue");
    EXPECT_EQ(dumps[0].size, 3528000u);
    EXPECT_EQ(dumps[0].sha1, "bba9097959b97829ab3fe434040d254dc8f29c13");
    EXPECT_EQ(dumps[1].format, "iso");
    // A game that does not exist gives an empty list, not an error.
    EXPECT_TRUE(read_known_dumps(kDemo, "gibtsnicht").empty());

    test::TempDir tmp;
    // The size above the first [[known_dump]] and the sha1 under [other] lie outside the dump
    // blocks and must not leak in. The rest tries the spelling: blanks around the header and the
    // keys, escaped quotes, a comment after a value, and an underscore in 1_000, read as 1000.
    test::write_file(tmp / "games/x/game.toml",
                     "id = \"x\"\nsize = 5\n[[known_dump]] \n name = \"A \\\"B\\\"\" # comment\n size = 1_000\n"
                     "sha1 = \"ab\"\n[other]\nsha1 = \"nicht\"\n[[known_dump]]\nformat=\"iso\"\n");
    const auto own = read_known_dumps(tmp.path(), "x");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].name, "A \"B\"");
    EXPECT_EQ(own[0].size, 1000u);
    EXPECT_EQ(own[0].sha1, "ab");
    EXPECT_EQ(own[1].format, "iso");
    // A key missing from a block stays empty; it is not carried over from the block before or from
    // [other].
    EXPECT_EQ(own[1].sha1, "");
}

// The demo images are made once and shared by all tests of this suite, so a test that wants to
// change one has to work on a copy.
class Digest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created before the Windows return, so disc() has a folder to name there too, though an
        // empty one; the tests that need images skip themselves.
        discs_ = std::make_unique<test::TempDir>();
        if (kIsWindows) return;
        const auto r = test::run_process({"python3", std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py",
                                          discs_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    static void TearDownTestSuite() { discs_.reset(); }
    static std::string disc(const std::string& n) { return discs_->path() + "/" + n; }
    static std::unique_ptr<test::TempDir> discs_;
};
std::unique_ptr<test::TempDir> Digest::discs_;

TEST_F(Digest, MatchesTheKnownDumpsOfBothFormats) {
    if (kIsWindows) GTEST_SKIP() << "the demo images are made with python3";
    // One object hashes both images in turn; the second start comes after the first result has
    // been fetched.
    DiscDigest d;
    struct Case {
        const char* image;
        std::uint64_t size;
        const char* sha1;
    } const cases[] = {
        {"kvr2000.cue", 3528000, "bba9097959b97829ab3fe434040d254dc8f29c13"},  // both tracks, in cue order
        {"kvr1996.iso", 2252800, "93d14fe17c95ecd96c77b34f8310c814eef217b3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        d.start(disc(c.image));
        DigestResult r;
        ASSERT_TRUE(wait_result(d, disc(c.image), r));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.sha1, c.sha1);
        // Once finished, both counters stand at the full size. For the cue sheet that is the sum
        // over its tracks.
        EXPECT_EQ(d.done(), c.size);
        EXPECT_EQ(d.total(), c.size);
    }
}

TEST_F(Digest, HashedOncePerImageAgainWhenItChanges) {
    if (kIsWindows) GTEST_SKIP() << "the demo images are made with python3";
    test::TempDir tmp;
    std::error_code ec;
    // Copied because the test overwrites the image further down.
    fs::copy_file(fs_path(disc("unknown.iso")), fs_path(tmp / "u.iso"), ec);
    ASSERT_FALSE(ec);
    DiscDigest d;
    d.start(tmp / "u.iso");
    DigestResult first;
    ASSERT_TRUE(wait_result(d, tmp / "u.iso", first));
    ASSERT_TRUE(first.ok);

    d.start(tmp / "u.iso");  // known: ready without a worker
    EXPECT_FALSE(d.running());
    DigestResult again;
    EXPECT_TRUE(d.result(tmp / "u.iso", again));
    EXPECT_EQ(again.sha1, first.sha1);

    test::write_file(tmp / "u.iso", std::string(4096, 'k'));  // a new image under the old name
    // The path alone does not identify an image: once the file has changed, its old digest is no
    // longer handed out, even before a new start.
    EXPECT_FALSE(d.result(tmp / "u.iso", again));
    d.start(tmp / "u.iso");
    ASSERT_TRUE(wait_result(d, tmp / "u.iso", again));
    EXPECT_EQ(again.size, 4096u);
    EXPECT_NE(again.sha1, first.sha1);
}

TEST_F(Digest, LinesBesideTheExpectedDumpsAndFailures) {
    // Filled in by hand, so this part needs neither a worker nor the demo images, and the test has
    // no Windows skip.
    DigestResult r;
    r.path = "/d/Kalvaro.iso";
    r.ok = true;
    r.size = 2252800;
    r.sha1 = "0123456789abcdef0123456789abcdef01234567";
    const auto lines = digest_lines(r, read_known_dumps(kDemo, "kvr1996"));
    // One line for the image and one for each dump of its format, chosen by the extension in
    // r.path: .iso matches one of the two known dumps, which makes 2 lines. With .img below
    // nothing matches, both dumps are listed, and it makes 3.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Dieses Abbild: 2.252.800 Bytes · SHA-1 0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(lines[1],
              "Erwartet (Kalvaro (Europe) [demo, iso]): 2.252.800 Bytes · SHA-1 93d14fe17c95ecd96c77b34f8310c814eef217b3");
    r.path = "/d/Kalvaro.img";  // no dump of that format: all of them
    EXPECT_EQ(digest_lines(r, read_known_dumps(kDemo, "kvr1996")).size(), 3u);

    // A cue sheet whose track is gone: the reason, once.
    test::TempDir tmp;
    // The sheet itself exists and can be read; only the k.bin it names is absent. The error
    // therefore has to give the path of the track, resolved beside the sheet, and not that of the
    // sheet.
    test::write_file(tmp / "k.cue", "FILE \"k.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    DiscDigest d;
    d.start(tmp / "k.cue");
    DigestResult bad;
    ASSERT_TRUE(wait_result(d, tmp / "k.cue", bad));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "Datei lässt sich nicht lesen: " + tmp / "k.bin");
    // A failed digest yields its reason alone, with no size or SHA-1 line.
    EXPECT_EQ(digest_lines(bad, {}), (std::vector<std::string>{bad.error}));
}

}  // namespace
}  // namespace kvr
