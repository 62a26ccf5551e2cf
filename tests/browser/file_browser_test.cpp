// The browser's update step on real folders: what is listed and in which
// order, moving around, type-ahead, picking and cancelling.
#include "browser/file_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_fixture.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "platform/user_places.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::ev;
using test::shown_index;
using test::shown_labels;
using A = BrowserAction;
using Strings = std::vector<std::string>;

// ASSERT_FALSE expands to a bare return, which compiles only in a void function. On failure it
// leaves just this helper, so the loop in SetUp carries on with the next folder. A folder that
// already exists sets no error.
void mkdir(const std::string& p) {
    std::error_code ec;
    fs::create_directories(fs_path(p), ec);
    ASSERT_FALSE(ec) << p;
}

// gtest builds a new object for each test, so tests share neither folder nor state. Within one
// test, s is kept across repeated open() calls, and some tests rely on a second open clearing what
// the first run left.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        // Names where plain byte order would give another result: "A" sorts before "b" only with
        // or without case alike, but "Track 10" would precede "Track 2" if digits were compared
        // one by one.
        for (const char* d : {"b", "A", "Track 10", "Track 2", ".versteckt"}) mkdir(tmp / d);
        // The 3000 bytes are the size checked later. "x.CUE" tests the case of the extension, and
        // "y.iso.part" contains an image extension without ending in it.
        for (const char* f : {"x.CUE", "y.iso", "z.chd", "readme.txt", "bios.bin", "y.iso.part"})
            test::write_file(tmp / f, std::string(3000, 'x'));
        test::write_file(tmp / ".alt.iso", "x");
        // Hidden in the Windows sense: the name alone says nothing there.
        if (kIsWindows) mark_hidden_windows();
    }

    void mark_hidden_windows();

    // An empty start means the temporary folder. That folder is also the single place, so it is
    // index 0 for OpenPlace and the fallback when a start folder is missing.
    void open(BrowserMode mode = BrowserMode::File, const std::string& start = {}) {
        browser_open(s, mode, "Disc-Abbild wählen", disc_image_filter(), start.empty() ? tmp.path() : start,
                     {{"Test", tmp.path()}});
    }

    test::TempDir tmp;
    BrowserState s;
};

#ifdef _WIN32
void Browser::mark_hidden_windows() {
    // The wide call needs the path as UTF-16, hence wstring(). Both names were created earlier in
    // SetUp; attributes can only be set on something that exists.
    for (const char* n : {".versteckt", ".alt.iso"})
        SetFileAttributesW(fs_path(tmp / n).wstring().c_str(), FILE_ATTRIBUTE_HIDDEN);
}
#else
// SetUp tests kIsWindows with an ordinary if, so the call is compiled everywhere and needs a
// definition to link.
void Browser::mark_hidden_windows() {}
#endif

TEST_F(Browser, FoldersFirstThenImagesByNameHiddenOnRequest) {
    open();
    EXPECT_EQ(s.folder, tmp.path());
    EXPECT_EQ(shown_labels(s), (Strings{"A", "b", "Track 2", "Track 10", "x.CUE", "y.iso", "z.chd"}));
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.selected, -1);
    EXPECT_FALSE(browser_can_choose(s));

    // Selected at row 5. Showing hidden entries puts ".versteckt" and ".alt.iso" in front of it,
    // so the same entry is then at row 7 and an unchanged index would point at ".alt.iso".
    browser_apply(s, ev(A::Select, shown_index(s, "y.iso")));
    browser_apply(s, ev(A::ToggleHidden));
    EXPECT_EQ(shown_labels(s), (Strings{".versteckt", "A", "b", "Track 2", "Track 10", ".alt.iso", "x.CUE", "y.iso",
                                        "z.chd"}));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "y.iso") << "the selection stays on its entry";
    // Sizes are asked for the rows on screen.
    browser_apply(s, ev(A::Visible, 0, {}, 0.0, static_cast<int>(s.shown.size())));
    EXPECT_TRUE(browser_shown(s, s.selected)->size_known);
    EXPECT_EQ(browser_shown(s, s.selected)->size, 3000u);

    // The BIOS picker lists .bin files instead.
    browser_open(s, BrowserMode::File, "BIOS wählen", bios_filter(), tmp.path(), {});
    // The same state is opened again after hidden entries were switched on, yet ".versteckt" is
    // absent: opening starts with them hidden.
    EXPECT_EQ(shown_labels(s), (Strings{"A", "b", "Track 2", "Track 10", "bios.bin"}));
}

TEST_F(Browser, MovesThroughFoldersAndPicksAFile) {
    test::write_file(tmp / "A/inner/kvr1996.cue", "FILE");
    open();
    browser_apply(s, ev(A::Activate, shown_index(s, "A")));
    EXPECT_EQ(s.folder, tmp / "A");
    EXPECT_EQ(shown_labels(s), (Strings{"inner"}));
    browser_apply(s, ev(A::Activate, 0));
    EXPECT_EQ(s.folder, tmp / "A/inner");

    // Up returns with the cursor on the folder it came from.
    browser_apply(s, ev(A::Up));
    EXPECT_EQ(s.folder, tmp / "A");
    EXPECT_EQ(browser_shown(s, s.selected)->label, "inner");
    EXPECT_TRUE(s.follow_selection);

    // A crumb and a place open their folders.
    const auto crumbs = browser_crumbs(s.folder);
    // size() is unsigned, so with fewer than two crumbs the size() - 2 below would wrap around and
    // index far outside the vector. ASSERT stops the test first.
    ASSERT_GE(crumbs.size(), 2u);
    EXPECT_EQ(crumbs.back().label, "A");
    browser_apply(s, ev(A::OpenCrumb, -1, crumbs[crumbs.size() - 2].path));
    EXPECT_EQ(s.folder, tmp.path());
    // Enters "A" again so that opening the place has a folder to leave; otherwise the check below
    // would hold without any move.
    browser_apply(s, ev(A::Activate, shown_index(s, "A")));
    browser_apply(s, ev(A::OpenPlace, 0));
    EXPECT_EQ(s.folder, tmp.path());

    // "Auswählen" on a folder opens it; on a file it is the pick.
    browser_apply(s, ev(A::Select, shown_index(s, "A")));
    EXPECT_TRUE(browser_can_choose(s));
    browser_apply(s, ev(A::Choose));
    EXPECT_EQ(s.folder, tmp / "A");
    // The first Activate opens "inner", the only row in "A"; the second meets the .cue file, the
    // only row there, and ends the browser.
    browser_apply(s, ev(A::Activate, 0));
    browser_apply(s, ev(A::Activate, 0));
    EXPECT_TRUE(s.done);
    EXPECT_TRUE(s.chosen);
    EXPECT_EQ(s.result, tmp / "A/inner/kvr1996.cue");
}

TEST_F(Browser, CancelAndFolderMode) {
    open();
    // A file is selected before cancelling, so the empty result shows that Cancel doesn't hand
    // over the selection.
    browser_apply(s, ev(A::Select, shown_index(s, "y.iso")));
    browser_apply(s, ev(A::Cancel));
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.chosen);
    EXPECT_EQ(s.result, "");

    // Folder mode picks the folder shown; its image files are listed but
    // opening one picks nothing.
    open(BrowserMode::Folder);
    EXPECT_TRUE(browser_can_choose(s));
    browser_apply(s, ev(A::Activate, shown_index(s, "y.iso")));
    // Cancel had set done on this same state, so this also shows that reopening cleared it.
    EXPECT_FALSE(s.done);
    // "b" is empty and offers no row to select, so Choose can only return the folder itself.
    browser_apply(s, ev(A::Activate, shown_index(s, "b")));
    browser_apply(s, ev(A::Choose));
    EXPECT_TRUE(s.chosen);
    EXPECT_EQ(s.result, tmp / "b");
}

TEST_F(Browser, TypeAheadJumpsToNames) {
    open();
    browser_apply(s, ev(A::Type, -1, "y", 10.0));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "y.iso");
    EXPECT_TRUE(s.follow_selection);
    // Ten seconds after "y" a new word begins. "tR" and "ack 1" join to "tRack 1", which matches
    // "Track 10" but not "Track 2", whatever the case.
    browser_apply(s, ev(A::Type, -1, "tR", 20.0));
    browser_apply(s, ev(A::Type, -1, "ack 1", 20.5));  // within a second: one word
    EXPECT_EQ(browser_shown(s, s.selected)->label, "Track 10");
    // 1.5 s after the last key. Joined to the old word it would be "tRack 1b", which fits no name
    // and would leave the selection on "Track 10".
    browser_apply(s, ev(A::Type, -1, "b", 22.0));  // later: a new word
    EXPECT_EQ(browser_shown(s, s.selected)->label, "b");
    // One letter again and again steps through its names.
    browser_apply(s, ev(A::Type, -1, "t", 30.0));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "Track 2");
    // Only 0.2 s later, but "tt" starts no name here, so a repeated letter has to count as a step.
    // The third "t" wraps from "Track 10" back to "Track 2".
    browser_apply(s, ev(A::Type, -1, "t", 30.2));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "Track 10");
    browser_apply(s, ev(A::Type, -1, "t", 30.4));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "Track 2");
    browser_apply(s, ev(A::Type, -1, "q", 40.0));  // no match: the selection stays
    EXPECT_EQ(browser_shown(s, s.selected)->label, "Track 2");
}

TEST_F(Browser, StartsAtAChosenFileAndSurvivesAMissingStart) {
    open(BrowserMode::File, tmp / "z.chd");
    EXPECT_EQ(s.folder, tmp.path());
    EXPECT_EQ(browser_shown(s, s.selected)->label, "z.chd");

    // The start folder is gone: the first place opens, with the reason.
    open(BrowserMode::File, tmp / "weg/alt.cue");
    EXPECT_EQ(s.folder, tmp.path());
    EXPECT_EQ(s.message, "Den Ordner " + tmp / "weg" + " gibt es nicht (mehr).");
    EXPECT_TRUE(s.message_is_error);
}

TEST_F(Browser, AFolderThatVanishesKeepsTheListAndSaysWhy) {
    open();
    // The row must be looked up while "A" is still on disk and listed. Activating it after the
    // removal is what exercises a stale list.
    const int a = shown_index(s, "A");
    std::error_code ec;
    fs::remove_all(fs_path(tmp / "A"), ec);
    browser_apply(s, ev(A::Activate, a));
    EXPECT_EQ(s.folder, tmp.path());
    EXPECT_EQ(s.message, "Den Ordner " + tmp / "A" + " gibt es nicht (mehr).");
    EXPECT_FALSE(s.shown.empty());
    browser_apply(s, ev(A::Refresh));
    // shown_index gives -1 for a label that isn't listed.
    EXPECT_EQ(shown_index(s, "A"), -1);
}

TEST(BrowserCrumbs, RootsOfEveryKind) {
    // A root keeps its slash in the path but a drive drops it in the label ("C:" opens "C:/"), and
    // server and share form one crumb. The byte FC is replaced in the label only; the path keeps
    // it, since a changed byte would name another folder.
    struct Case {
        std::string folder;
        std::vector<std::pair<std::string, std::string>> crumbs;
    } const cases[] = {
        {"/", {{"/", "/"}}},
        {"/home/ann/Spiele", {{"/", "/"}, {"home", "/home"}, {"ann", "/home/ann"}, {"Spiele", "/home/ann/Spiele"}}},
        {"C:/", {{"C:", "C:/"}}},
        {"D:/Discs/PS1", {{"D:", "D:/"}, {"Discs", "D:/Discs"}, {"PS1", "D:/Discs/PS1"}}},
        {"//nas/spiele/ps1", {{"//nas/spiele", "//nas/spiele"}, {"ps1", "//nas/spiele/ps1"}}},
        {"/tmp/Gr\xFCn", {{"/", "/"}, {"tmp", "/tmp"}, {"Gr\xEF\xBF\xBDn", "/tmp/Gr\xFCn"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& k : browser_crumbs(c.folder)) got.emplace_back(k.label, k.path);
        EXPECT_EQ(got, c.crumbs);
    }
}

// Units step by 1000, not 1024: 2587200 is 2.5872 million and shows as "2,6 MB", where 1024 steps
// would give about 2.47.
TEST(BrowserSizes, DecimalWithGermanComma) {
    EXPECT_EQ(browser_size_text(0), "0 B");
    EXPECT_EQ(browser_size_text(999), "999 B");
    EXPECT_EQ(browser_size_text(38400), "38 kB");
    EXPECT_EQ(browser_size_text(2587200), "2,6 MB");
    EXPECT_EQ(browser_size_text(1250000000), "1,25 GB");
}

// The places of this machine: on Windows its drives, elsewhere at least the
// home folder and the file system's root.
TEST(BrowserPlaces, ThisMachineHasSome) {
    const auto places = user_places();
    ASSERT_FALSE(places.empty());
    bool root = false;
    // The root may stand anywhere in the list, so the loop gathers over all places; only the first
    // entry has a fixed position.
    for (const auto& p : places) root = root || p.path == (kIsWindows ? "C:/" : "/");
    EXPECT_TRUE(root);
    EXPECT_EQ(places[0].label, "Persönlicher Ordner");
}

}  // namespace
}  // namespace kvr
