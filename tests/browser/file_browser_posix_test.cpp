// Browser cases that need POSIX file systems: names that are bytes, not
// UTF-8; folders the user may not read; symbolic link loops; the desktop's
// user folders from xdg-user-dir.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "browser/browser_fixture.h"
#include "browser/file_browser.h"
#include "platform/paths.h"
#include "platform/user_places.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::ev;
using test::shown_index;
using test::shown_labels;
using A = BrowserAction;

// The browser opened on `folder` with every file shown.
BrowserState open_on(const std::string& folder) {
    BrowserState s;
    browser_open(s, BrowserMode::File, "Datei", BrowserFilter{}, folder, {{"Start", folder}});
    return s;
}

TEST(BrowserPosix, NameThatIsNotUtf8ShowsReplacementAndOpensTheRightFile) {
    test::TempDir tmp;
    const std::string raw = "Kalvaro \xFC\xFF.iso";  // Latin-1 "ü" and a byte no encoding uses
    test::write_file(tmp / raw, "das richtige Abbild");
    test::write_file(tmp / "Kalvaro .iso", "ein anderes");
    BrowserState s = open_on(tmp.path());
    const int i = shown_index(s, "Kalvaro \xEF\xBF\xBD\xEF\xBF\xBD.iso");
    ASSERT_GE(i, 0) << testing::PrintToString(shown_labels(s));
    browser_apply(s, ev(A::Activate, i));
    ASSERT_TRUE(s.chosen);
    EXPECT_EQ(s.result, tmp / raw);
    EXPECT_EQ(test::read_file(s.result), "das richtige Abbild");
}

// Runs `f` without the rights of root when the test runs as root (whose
// rights no permission bits stop): the effective user becomes "nobody" for
// the call, so the kernel's permission check is the real one.
template <typename F>
void as_ordinary_user(F f) {
    if (geteuid() != 0) {
        f();
        return;
    }
    ASSERT_EQ(seteuid(65534), 0);
    f();
    ASSERT_EQ(seteuid(0), 0);
}

TEST(BrowserPosix, UnreadableFolderGivesAReasonAndKeepsTheList) {
    test::TempDir tmp;
    // nobody must reach the test folder to be refused only at the inner one.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    test::write_file(tmp / "gesperrt/kvr1996.iso", "x");
    test::write_file(tmp / "frei.iso", "x");
    ASSERT_EQ(chmod((tmp / "gesperrt").c_str(), 0), 0);
    as_ordinary_user([&] {
        BrowserState s = open_on(tmp.path());
        browser_apply(s, ev(A::Activate, shown_index(s, "gesperrt")));
        EXPECT_EQ(s.folder, tmp.path());
        EXPECT_EQ(s.message, "Kein Zugriff auf den Ordner " + tmp / "gesperrt" + " (keine Leserechte).");
        EXPECT_TRUE(s.message_is_error);
        EXPECT_EQ(shown_labels(s), (std::vector<std::string>{"gesperrt", "frei.iso"}));

        // Opened straight away, the reason stands above the first place.
        BrowserState t;
        browser_open(t, BrowserMode::File, "Datei", BrowserFilter{}, tmp / "gesperrt", {{"Start", tmp.path()}});
        EXPECT_EQ(t.folder, tmp.path());
        EXPECT_EQ(t.message, s.message);
    });
    chmod((tmp / "gesperrt").c_str(), 0755);
}

TEST(BrowserPosix, LinkLoopsAreNamedNotFollowed) {
    test::TempDir tmp;
    std::error_code ec;
    fs::create_directory_symlink("b", fs_path(tmp / "a"), ec);
    fs::create_directory_symlink("a", fs_path(tmp / "b"), ec);
    fs::create_directory_symlink("weg", fs_path(tmp / "tot"), ec);
    fs::create_directories(fs_path(tmp / "discs"), ec);
    fs::create_directory_symlink("..", fs_path(tmp / "discs/zurück"), ec);
    ASSERT_FALSE(ec) << ec.message();

    BrowserState s = open_on(tmp.path());
    EXPECT_EQ(shown_labels(s), (std::vector<std::string>{"discs", "a", "b", "tot"}));
    browser_apply(s, ev(A::Activate, shown_index(s, "a")));
    EXPECT_EQ(s.message, "Die Verknüpfung a führt im Kreis; sie lässt sich nicht öffnen.");
    EXPECT_EQ(s.folder, tmp.path());
    browser_apply(s, ev(A::Activate, shown_index(s, "tot")));
    EXPECT_EQ(s.message, "Die Verknüpfung tot zeigt ins Leere.");

    // A path through the loop, as a place or a start could name it.
    browser_apply(s, ev(A::OpenCrumb, -1, tmp / "a/x"));
    EXPECT_EQ(s.message, "Der Weg zu " + tmp / "a/x" +
                             " führt über Verknüpfungen im Kreis; der Ordner lässt sich nicht öffnen.");
    EXPECT_EQ(s.folder, tmp.path());

    // A link back up opens its real target instead of growing the path.
    browser_apply(s, ev(A::Activate, shown_index(s, "discs")));
    browser_apply(s, ev(A::Activate, shown_index(s, "zurück")));
    const std::string real = path_utf8(fs::canonical(fs_path(tmp.path())));
    EXPECT_EQ(s.folder, real);
    EXPECT_EQ(s.message, "Die Verknüpfung zurück zeigt auf einen Ordner darüber; geöffnet wird " + real + ".");
    EXPECT_FALSE(s.message_is_error);
}

// The desktop's folders come from xdg-user-dir, which reads the user's
// user-dirs.dirs; the test gives it a home of its own.
TEST(BrowserPosix, PlacesIncludeTheDesktopsUserFolders) {
    test::TempDir home;
    test::write_file(home / ".config/user-dirs.dirs",
                     "XDG_DOWNLOAD_DIR=\"$HOME/Runtergeladen\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/fehlt\"\n");
    std::error_code ec;
    fs::create_directories(fs_path(home / "Runtergeladen"), ec);
    fs::create_directories(fs_path(home / "Schreibtisch"), ec);
    // Both this process's environment and the copy SDL starts children with.
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    SDL_Environment* env = SDL_GetEnvironment();
    SDL_SetEnvironmentVariable(env, "HOME", home.path().c_str(), true);
    SDL_UnsetEnvironmentVariable(env, "XDG_CONFIG_HOME");

    const auto places = user_places();
    setenv("HOME", old_home.c_str(), 1);
    SDL_SetEnvironmentVariable(env, "HOME", old_home.c_str(), true);

    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places[0].label, "Persönlicher Ordner");
    EXPECT_EQ(places[0].path, home.path());
    EXPECT_EQ(places[1].label, "Schreibtisch");
    EXPECT_EQ(places[1].path, home / "Schreibtisch");
    EXPECT_EQ(places[2].label, "Runtergeladen");
    EXPECT_EQ(places[2].path, home / "Runtergeladen");
    for (const auto& p : places) EXPECT_NE(p.path, home / "fehlt") << "a folder that does not exist is no place";
    EXPECT_EQ(places.back().path, "/");
}

}  // namespace
}  // namespace kvr
