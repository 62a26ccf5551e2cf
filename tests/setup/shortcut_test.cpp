// The desktop shortcut on Linux: the Desktop Entry text, and the file written
// into the desktop folder that xdg-user-dir names (or $HOME/Desktop). Every
// case runs with a temporary HOME and XDG configuration, so the real home
// folder is never touched.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/shortcut.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string line_of(const std::string& text, const std::string& key) {
    const std::string prefix = "\n" + key + "=";
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return "<none>";
    const size_t start = at + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
}

TEST(DesktopEntry, TextLineByLineWithAndWithoutIcon) {
    EXPECT_EQ(desktop_entry("/opt/kvr/kvr-collection", ""),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kalvaro Collection\n"
              "Comment=KVR und KVR 2, nativ gebaut aus der eigenen Disc\n"
              "Exec=\"/opt/kvr/kvr-collection\"\n"
              "Path=/opt/kvr\n"
              "Terminal=false\n"
              "Categories=Game;\n");
    EXPECT_EQ(desktop_entry("/home/anna/Spiele/KVR Collection/kvr-collection", "/home/anna/kvr.png"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kalvaro Collection\n"
              "Comment=KVR und KVR 2, nativ gebaut aus der eigenen Disc\n"
              "Exec=\"/home/anna/Spiele/KVR Collection/kvr-collection\"\n"
              "Path=/home/anna/Spiele/KVR Collection\n"
              "Icon=/home/anna/kvr.png\n"
              "Terminal=false\n"
              "Categories=Game;\n");
}

// Exec holds one quoted argument: a backslash before " $ \ ` and %% for a
// percent sign; then the value's string escaping doubles every backslash
// (the Desktop Entry rule that makes a literal backslash four). Path and
// Icon get the string escaping alone.
TEST(DesktopEntry, ExecQuotesAndEscapesSpecialCharacters) {
    struct Case {
        const char* exe;
        const char* exec;
        const char* path;
    };
    const Case cases[] = {
        {"/a b/k\xC3\xA4se/kvr", R"("/a b/k)" "\xC3\xA4" R"(se/kvr")", "/a b/k\xC3\xA4se"},
        {R"(/x"y/kvr)", R"("/x\\"y/kvr")", R"(/x"y)"},
        {"/x$HOME/kvr", R"("/x\\$HOME/kvr")", "/x$HOME"},
        {R"(/x\y/kvr)", R"("/x\\\\y/kvr")", R"(/x\\y)"},
        {"/x`id`/kvr", R"("/x\\`id\\`/kvr")", "/x`id`"},
        {"/100%s/kvr%f", R"("/100%%s/kvr%%f")", "/100%s"},
        {"/x'y;z&/kvr", R"("/x'y;z&/kvr")", "/x'y;z&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const std::string text = desktop_entry(c.exe, "");
        EXPECT_EQ(line_of(text, "Exec"), c.exec);
        EXPECT_EQ(line_of(text, "Path"), c.path);
    }
    EXPECT_EQ(line_of(desktop_entry("/opt/kvr", R"(/ic\on"$.png)"), "Icon"), R"(/ic\\on"$.png)");
}

TEST(DesktopEntry, ControlCharactersGiveNoEntry) {
    for (const char* bad : {"\n", "\r", "\t", "\x1b", "\x7f", "\x01"}) {
        SCOPED_TRACE(static_cast<int>(bad[0]));
        const std::string injected = std::string("/opt/kvr") + bad + "Exec=/bin/sh/kvr-collection";
        EXPECT_EQ(desktop_entry(injected, ""), "");
        EXPECT_EQ(desktop_entry("/opt/kvr/kvr-collection", std::string("/i.png") + bad + "Hidden=true"), "");
    }
}

// GLib's launcher (gio launch) starts the program named by the text, for a
// path full of characters that the escaping must carry. "%" is left out:
// GLib looks up the program without undoing "%%" and refuses the entry.
TEST(DesktopEntry, ARealLauncherStartsTheProgramItNames) {
    TempDir t;
    const std::string dir = t / R"(Spiele "neu" $HOME `x` a\b c\\d \$e)";
    const std::string exe = dir + "/kvr-collection";
    const std::string out = t / "gestartet";
    write_file(exe, "#!/bin/sh\nprintf '%s' \"$0\" > \"$KVR_SHORTCUT_OUT.tmp\" && mv \"$KVR_SHORTCUT_OUT.tmp\" "
                    "\"$KVR_SHORTCUT_OUT\"\n");
    test::make_executable(exe);
    const std::string entry = t / "kvr.desktop";
    write_file(entry, desktop_entry(exe, ""));

    const test::ProcessResult r = test::run_process({"gio", "launch", entry}, {{"KVR_SHORTCUT_OUT", out}});
    if (r.exit_code == -1) GTEST_SKIP() << "gio is not installed (package libglib2.0-bin)";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (!fs::exists(fs_path(out), ec) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file(out), exe);
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = SDL_getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        apply(name, value);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first.c_str(), it->second);
    }

private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value)
            SDL_setenv_unsafe(name, value->c_str(), 1);
        else
            SDL_unsetenv_unsafe(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CreateShortcut : public testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", t / "home");
        env.set("XDG_CONFIG_HOME", t / "config");
        fs::create_directories(fs_path(t / "home"));
        fs::create_directories(fs_path(t / "config"));
        write_file(exe, "#!/bin/sh\n");
    }
    void name_desktop(const std::string& value) {
        write_file(t / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + value + "\"\n");
    }
    std::string entry_in(const std::string& dir) const { return dir + "/KVR Collection.desktop"; }

    TempDir t;
    ScopedEnv env;
    std::string exe = t / "KVR Collection 2.0/kvr-collection";
};

bool executable(const std::string& path) {
    std::error_code ec;
    const fs::perms p = fs::status(fs_path(path), ec).permissions();
    return !ec && (p & fs::perms::owner_exec) != fs::perms::none && (p & fs::perms::others_exec) != fs::perms::none;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs_path(path), ec));
}

TEST_F(CreateShortcut, GoesIntoTheFolderThatXdgUserDirNames) {
    name_desktop("$HOME/Schreibtisch");
    fs::create_directories(fs_path(t / "home/Schreibtisch"));
    fs::create_directories(fs_path(t / "home/Desktop"));
    ASSERT_TRUE(create_shortcut(exe));
    const std::string entry = entry_in(t / "home/Schreibtisch");
    EXPECT_EQ(read_file(entry), desktop_entry(exe, ""));
    EXPECT_TRUE(executable(entry));
    EXPECT_FALSE(exists(entry + ".tmp"));
    EXPECT_FALSE(exists(entry_in(t / "home/Desktop")));
}

TEST_F(CreateShortcut, HomeDesktopWithoutConfigurationOrWithoutTheTool) {
    fs::create_directories(fs_path(t / "home/Desktop"));
    fs::create_directories(fs_path(t / "home/Schreibtisch"));
    // No user-dirs.dirs: xdg-user-dir itself answers $HOME/Desktop.
    ASSERT_TRUE(create_shortcut(exe));
    EXPECT_EQ(read_file(entry_in(t / "home/Desktop")), desktop_entry(exe, ""));
    fs::remove(fs_path(entry_in(t / "home/Desktop")));

    // The configuration names another folder, but xdg-user-dir cannot be found.
    name_desktop("$HOME/Schreibtisch");
    fs::create_directories(fs_path(t / "leerer-pfad"));
    env.set("PATH", t / "leerer-pfad");
    ASSERT_TRUE(create_shortcut(exe));
    EXPECT_TRUE(exists(entry_in(t / "home/Desktop")));
    EXPECT_FALSE(exists(entry_in(t / "home/Schreibtisch")));
}

TEST_F(CreateShortcut, WrittenTwiceReplacesTheFile) {
    fs::create_directories(fs_path(t / "home/Desktop"));
    const std::string entry = entry_in(t / "home/Desktop");
    ASSERT_TRUE(create_shortcut(exe));
    // An older entry, edited and no longer executable, is replaced whole.
    write_file(entry, "[Desktop Entry]\nExec=/old/kvr-collection\n");
    fs::permissions(fs_path(entry), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(create_shortcut(exe));
    EXPECT_EQ(read_file(entry), desktop_entry(exe, ""));
    EXPECT_TRUE(executable(entry));
    EXPECT_EQ(std::vector<std::string>{"KVR Collection.desktop"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs_path(t / "home/Desktop")))
            names.push_back(path_utf8(e.path().filename()));
        return names;
    }());
}

TEST_F(CreateShortcut, FailuresWriteNothing) {
    // No desktop folder: none is made for a shortcut that nothing would show.
    EXPECT_FALSE(create_shortcut(exe));
    EXPECT_FALSE(exists(t / "home/Desktop"));
    name_desktop("$HOME/Arbeitsfläche");
    EXPECT_FALSE(create_shortcut(exe));
    EXPECT_FALSE(exists(t / "home/Arbeitsfläche"));

    // A path that would inject a line into the entry.
    fs::create_directories(fs_path(t / "home/Arbeitsfläche"));
    EXPECT_FALSE(create_shortcut(t / "neu\nExec=/bin/sh/kvr-collection"));
    EXPECT_FALSE(exists(entry_in(t / "home/Arbeitsfläche")));

    // The name is taken by a folder: the rename fails and the sibling goes.
    write_file(entry_in(t / "home/Arbeitsfläche") + "/drin", "x");
    EXPECT_FALSE(create_shortcut(exe));
    EXPECT_FALSE(exists(entry_in(t / "home/Arbeitsfläche") + ".tmp"));
    EXPECT_EQ(read_file(entry_in(t / "home/Arbeitsfläche") + "/drin"), "x");
}

}  // namespace
}  // namespace kvr
