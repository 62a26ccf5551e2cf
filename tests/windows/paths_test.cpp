// UTF-8 paths at Windows file-system calls: names outside the ANSI code page
// must reach the disk as the same characters (UTF-16), and come back as the
// same UTF-8; backslashes typed by a user become "/".
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "setup/setup_logic.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using kvr::fs_path;
using kvr::path_utf8;
using kvr::test::TempDir;

namespace {

std::string backslashed(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

}  // namespace

TEST(WindowsPaths, NamesOutsideTheAnsiCodePageRoundTrip) {
    TempDir t;
    // German umlauts and sharp s (in CP-1252), Japanese and an emoji (in no ANSI page).
    const std::string name = "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt";
    const std::string path = t / name;
    {
        std::ofstream out(fs_path(path), std::ios::binary);
        ASSERT_TRUE(out);
        out << "inhalt";
    }
    // On disk under exactly these UTF-16 characters.
    std::error_code ec;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(fs_path(t.path()), ec)) {
        ++entries;
        EXPECT_EQ(e.path().filename().wstring(), L"Gr\u00F6\u00DFe \u65E5\u672C \U0001F600.txt");
        EXPECT_EQ(path_utf8(e.path().filename()), name);
        EXPECT_EQ(path_utf8(e.path()), path);
    }
    EXPECT_FALSE(ec);
    EXPECT_EQ(entries, 1);
    // SDL's own file calls take the same UTF-8 string.
    size_t size = 0;
    void* data = SDL_LoadFile(path.c_str(), &size);
    ASSERT_NE(data, nullptr) << SDL_GetError();
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "inhalt");
    SDL_free(data);
    SDL_PathInfo info{};
    ASSERT_TRUE(SDL_GetPathInfo(path.c_str(), &info)) << SDL_GetError();
    EXPECT_EQ(info.type, SDL_PATHTYPE_FILE);
}

TEST(WindowsPaths, GenericFormAndExeSuffix) {
    EXPECT_EQ(path_utf8(fs_path("C:\\Spiele\\Kalvaro\\Kalvaro.exe")), "C:/Spiele/Kalvaro/Kalvaro.exe");
    EXPECT_EQ(path_utf8(fs_path("D:\\Spiele/gemischt\\x")), "D:/Spiele/gemischt/x");
    EXPECT_EQ(std::string(kvr::kExeSuffix), ".exe");
}

// The project folder as a user types it on Windows: backslashes and a
// trailing backslash come back in the system's form.
TEST(WindowsPaths, ProjectFolderWithBackslashesComesBackClean) {
    TempDir t;
    kvr::test::write_file(t / "Sammlung/tools/build_all.py", "# marker\n");
    const std::string real = path_utf8(fs::canonical(fs_path(t / "Sammlung")));
    EXPECT_EQ(kvr::find_project_root("", backslashed(t / "Sammlung") + "\\"), real);
    EXPECT_EQ(kvr::find_project_root(backslashed(t / "Sammlung") + "\\", ""), real);
    EXPECT_EQ(kvr::find_project_root("", backslashed(t / "Sammlung") + "\\tools\\..\\"), real);
    // Through the base folder's grandparent, as the launcher finds it from bin\x64\.
    EXPECT_EQ(kvr::find_project_root(backslashed(t / "Sammlung/bin/x64") + "\\", ""), real);

    struct Case {
        std::string in, out;
    } cases[] = {
        {"D:\\Spiele\\Sammlung\\", "D:/Spiele/Sammlung"},
        {"D:\\Spiele\\Sammlung", "D:/Spiele/Sammlung"},
        {"D:\\Spiele\\.\\alt\\..\\Sammlung\\\\", "D:/Spiele/Sammlung"},
        // A drive root keeps its slash: "D:" alone is the current folder of drive D.
        {"D:\\", "D:/"},
        {"D:/", "D:/"},
        {backslashed(t.path()) + "\\Sammlung\\", real},
    };
    for (const auto& c : cases) EXPECT_EQ(kvr::detail::clean(c.in), c.out) << c.in;
}
