// Finding built games and the project folder on real temporary folders, and
// the folders derived from the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "collection/game_catalogue.h"
#include "collection/options.h"
#include "collection/project_root.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

using namespace kvr;
using kvr::test::TempDir;

namespace {

const CollectionGame& first() { return kGames[0]; }
std::string exe_name(const CollectionGame& g) { return std::string(g.slug) + kExeSuffix; }

void touch(const std::string& path) { kvr::test::write_file(path, "x"); }
void mkdirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(fs_path(path), ec);
}
std::string canonical(const std::string& p) {
    std::error_code ec;
    return path_utf8(std::filesystem::canonical(fs_path(p), ec));
}

}  // namespace

TEST(Catalogue, TwoGamesInFixedOrderWithSlugs) {
    ASSERT_EQ(kGames.size(), 2u);
    EXPECT_STREQ(kGames[0].id, "kvr1996");
    EXPECT_STREQ(kGames[0].title, "Kalvaro");
    EXPECT_STREQ(kGames[0].serial, "SLES-04417");
    EXPECT_STREQ(kGames[0].year, "1996");
    EXPECT_STREQ(kGames[1].id, "kvr2000");
    EXPECT_STREQ(kGames[1].title, "Kalvaro 2");
    EXPECT_STREQ(kGames[1].serial, "SLES-05826");
    EXPECT_STREQ(kGames[1].year, "2000");
    for (const auto& g : kGames) {
        std::string slug = g.title;
        for (auto& c : slug)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
        EXPECT_EQ(slug, g.slug);
    }
}

TEST(FindGame, CandidateOrderFirstMatchWins) {
    TempDir t;
    const std::string base = t / "base/";
    const std::string games_dir = t / "gd";
    const std::string project = t.path() + "/proj";
    const std::string games_root = t / "root";
    const std::string name = exe_name(first());
    const std::vector<std::string> dirs = {
        games_dir + "/kvr1996/",
        project + "/play/games/kvr1996/",
        base + "games/kvr1996/",
        games_root + "/kvr1996/build-release/",
        games_root + "/kvr1996/build-dev/",
    };
    // Fill from the last candidate to the first: each new one must win.
    for (size_t i = dirs.size(); i-- > 0;) {
        touch(dirs[i] + name);
        GameEntry e = find_game(first(), base, games_dir, games_root, project);
        EXPECT_EQ(e.dir, dirs[i]) << "candidate " << i;
        EXPECT_EQ(e.exe, dirs[i] + name);
        EXPECT_EQ(e.game, &first());
        EXPECT_TRUE(e.built());
    }
    // Empty leading options skip their candidates.
    GameEntry e = find_game(first(), base, "", games_root, "");
    EXPECT_EQ(e.dir, dirs[2]);
}

TEST(FindGame, FolderNamedLikeTheExecutableIsSkipped) {
    TempDir t;
    const std::string project = t.path();
    const std::string base = t / "base/";
    mkdirs(project + "/play/games/kvr1996/" + exe_name(first()));  // a folder, not a file
    touch(base + "games/kvr1996/" + exe_name(first()));
    GameEntry e = find_game(first(), base, "", t / "none", project);
    EXPECT_EQ(e.dir, base + "games/kvr1996/");
}

TEST(FindGame, GamesDirWithTrailingSlashKeepsDoubleSlash) {
    TempDir t;
    const std::string gd = t.path() + "/gd/";
    touch(gd + "kvr1996/" + exe_name(first()));
    GameEntry e = find_game(first(), t / "base/", gd, t / "none", "");
    EXPECT_EQ(e.dir, gd + "/kvr1996/");
    EXPECT_NE(e.dir.find("//kvr1996/"), std::string::npos);
}

TEST(FindGame, NothingBuiltLeavesEmptyEntry) {
    TempDir t;
    GameEntry e = find_game(kGames[1], t / "base/", t / "gd", t / "root", t.path());
    EXPECT_FALSE(e.built());
    EXPECT_TRUE(e.exe.empty());
    EXPECT_TRUE(e.dir.empty());
    EXPECT_EQ(e.game, &kGames[1]);
}

TEST(ProjectRoot, SearchRules) {
    TempDir t;
    // layout: t/a/b/c with the build script in a (two above c) and in a/b (the direct parent of c)
    const std::string a = t / "a", b = a + "/b", c = b + "/c";
    mkdirs(c);
    // Nothing qualifies yet.
    EXPECT_EQ(find_project_root(c + "/", ""), "");
    // The direct parent is never tried.
    touch(b + "/tools/build_all.py");
    EXPECT_EQ(find_project_root(c + "/", ""), "");
    // Two levels above qualifies.
    touch(a + "/tools/build_all.py");
    EXPECT_EQ(find_project_root(c + "/", ""), canonical(a));
    // base itself comes first.
    touch(c + "/tools/build_all.py");
    EXPECT_EQ(find_project_root(c + "/", ""), canonical(c));
    // An explicit root wins, and there is no fallback when it lacks the script.
    EXPECT_EQ(find_project_root(c + "/", a + "/"), canonical(a));
    EXPECT_EQ(find_project_root(c + "/", t / "missing"), "");
    mkdirs(t / "empty");
    EXPECT_EQ(find_project_root(c + "/", t / "empty"), "");
    // tools/build_all.py must be a file.
    mkdirs(t / "dirscript/tools/build_all.py");
    EXPECT_EQ(find_project_root(c + "/", t / "dirscript"), "");
}

TEST(ProjectRoot, CleanForm) {
    TempDir t;
    const std::string real = canonical(t.path());
    mkdirs(t / "x/y");
    struct Case {
        std::string in, out;
    } cases[] = {
        {t.path() + "/x/y/../", real + "/x"},
        {t.path() + "/x///", real + "/x"},
        {t.path() + "/./x/y", real + "/x/y"},
        {t.path() + "/x/not-there/../y/", real + "/x/y"},
        {"/", "/"},
        {"///", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::clean(c.in), c.out) << c.in;
#ifndef _WIN32
    // Symbolic links are resolved where the path exists.
    std::error_code ec;
    std::filesystem::create_directory_symlink(fs_path(t / "x/y"), fs_path(t / "link"), ec);
    ASSERT_FALSE(ec);
    EXPECT_EQ(detail::clean(t / "link/"), real + "/x/y");
#endif
}

TEST(Folders, DerivedFromBaseAndOptions) {
    TempDir t;
    touch(t / "proj/tools/build_all.py");
    const std::string base = t / "bin/";
    Options o;
    o.headless.project_root = t / "proj";

    LauncherFolders f = derive_folders(base, o);
    EXPECT_EQ(f.base, base);
    EXPECT_EQ(f.games_root, base + "../../games");
    EXPECT_EQ(f.project, canonical(t / "proj"));
    EXPECT_EQ(f.config, f.project + "/play/config/");
    EXPECT_EQ(f.fonts, base + "fonts/");
    EXPECT_EQ(f.launcher_exe, base + "kvr-collection" + kExeSuffix);

    o.games_root = "R";
    EXPECT_EQ(derive_folders(base, o).games_root, "R");
    // --games-dir decides the config folder even when a project folder exists.
    o.games_dir = t / "gd";
    EXPECT_EQ(derive_folders(base, o).config, t.path() + "/gd/../config/");
    // --config-dir wins; one "/" is appended only when missing.
    o.config_dir = "cfg";
    EXPECT_EQ(derive_folders(base, o).config, "cfg/");
    o.config_dir = "cfg/";
    EXPECT_EQ(derive_folders(base, o).config, "cfg/");
    // No project, no options: beside the executable.
    Options none;
    none.headless.project_root = t / "missing";
    LauncherFolders g = derive_folders(base, none);
    EXPECT_EQ(g.project, "");
    EXPECT_EQ(g.config, base + "config/");
}
