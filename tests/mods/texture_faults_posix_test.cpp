// Failures of a texture pack import that need POSIX tools to make them real
// as root: an immutable file or folder, a link that loops, a process out of
// file descriptors, and a full file system in a private mount namespace. Each test skips with the reason where the machine cannot do it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "mods/texture_pack_import.h"
#include "mods/texture_pack_rules.h"
#include "platform/paths.h"
#include "texture_pack_fixture.h"

namespace kvr {
namespace {

using test::GameWithPack;
using test::TempDir;
using test::write_file;

const char* const kSerial = "SLES-04417";

// Sets or clears the immutable flag; false when the file system has none.
bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

struct Immutable {
    std::string path;
    bool ok;
    explicit Immutable(std::string p) : path(std::move(p)), ok(set_immutable(path, true)) {}
    ~Immutable() {
        if (ok) set_immutable(path, false);
    }
};

TEST(TexturePackFaults, OldImagesThatCannotBeMovedAside) {
    GameWithPack g;
    write_file(g.tmp / "src/config.yaml", "new");
    write_file(g.tmp / "src/n.png", "N");
    Immutable lock(g.pack + "/replacements");
    if (!lock.ok) GTEST_SKIP() << "the file system of the temporary folder has no immutable flag";
    std::string error;
    EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error));
    EXPECT_EQ(error.rfind("Altes Paket lässt sich nicht ersetzen: ", 0), 0u) << error;
    EXPECT_EQ(g.files(), test::old_pack_files());  // config.yaml moved back
    EXPECT_TRUE(g.clean());
    EXPECT_EQ(g.state(), g.state_text);
}

TEST(TexturePackFaults, StagingThatCannotTakeThePlaceOfTheImages) {
    // "replacements" is a link to itself: its status cannot be determined, so
    // it counts as absent and the final rename runs into it.
    GameWithPack g(false);
    write_file(g.pack + "/config.yaml", "old: 1\n");
    std::filesystem::create_symlink("replacements", fs_path(g.pack + "/replacements"));
    write_file(g.tmp / "src/config.yaml", "new");
    write_file(g.tmp / "src/n.png", "N");
    std::string error;
    EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error));
    EXPECT_EQ(error.rfind("Paket lässt sich nicht übernehmen: ", 0), 0u) << error;
    EXPECT_EQ(test::read_file(g.pack + "/config.yaml"), "old: 1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(fs_path(g.pack + "/replacements"))));
    EXPECT_TRUE(g.clean());
    EXPECT_EQ(g.state(), g.state_text);
}

TEST(TexturePackFaults, StateFileThatCannotBeReplaced) {
    GameWithPack g;
    write_file(g.tmp / "src/n.png", "N");
    Immutable lock(g.game + "mods/state.toml");
    if (!lock.ok) GTEST_SKIP() << "the file system of the temporary folder has no immutable flag";
    std::string error;
    std::uint64_t images = 0;
    EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error, &images));
    EXPECT_EQ(error, "Mod-Auswahl (state.toml) lässt sich nicht speichern.");
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(test::read_file(g.pack + "/replacements/n.png"), "N");  // the pack itself is in place
    EXPECT_FALSE(test::exists(g.game + "mods/state.toml.tmp"));
    EXPECT_EQ(g.state(), g.state_text);

    // Removal reaches the same step last.
    EXPECT_FALSE(texture_pack_remove(g.game, kSerial, error));
    EXPECT_EQ(error, "Mod-Auswahl (state.toml) lässt sich nicht speichern.");
}

TEST(TexturePackFaults, RemovalOfAnImmutablePack) {
    GameWithPack g;
    Immutable lock(g.pack + "/replacements/old1.png");
    if (!lock.ok) GTEST_SKIP() << "the file system of the temporary folder has no immutable flag";
    std::string error;
    EXPECT_FALSE(texture_pack_remove(g.game, kSerial, error));
    EXPECT_EQ(error.rfind("Paket lässt sich nicht löschen: ", 0), 0u) << error;
    EXPECT_EQ(g.state(), g.state_text);
    EXPECT_TRUE(test::exists(g.pack + "/dumps/dumped.png"));
}

// Runs `body` in a forked child and returns the text it reports.
std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "SKIP no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string report = body();
        const ssize_t n = ::write(fds[1], report.data(), report.size());
        (void)n;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

TEST(TexturePackFaults, FolderWalkThatCannotGoDeeper) {
    // A process out of file descriptors cannot open the next nested folder.
    GameWithPack g;
    write_file(g.tmp / "src/a.png", "A");
    write_file(g.tmp / "src/1/2/3/4/5/6/7/8/b.png", "B");
    const std::string report = in_child([&] {
        int top = ::open("/dev/null", O_RDONLY);  // lowest free descriptor
        ::close(top);
        const rlimit lim{static_cast<rlim_t>(top + 3), static_cast<rlim_t>(top + 3)};
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return std::string("SKIP setrlimit failed");
        std::string error;
        const bool ok = texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error);
        return ok ? std::string("ok") : error;
    });
    if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report.rfind("Ordner lässt sich nicht lesen: ", 0), 0u) << report;
    EXPECT_EQ(g.files(), test::old_pack_files());
    EXPECT_TRUE(g.clean());
}

// Runs an import in a child process that sees a tiny tmpfs at `mount_dir`
// and returns what the child reported ("SKIP ..." when it cannot mount).
std::string in_small_filesystem(const std::string& mount_dir, const std::function<std::string()>& body) {
    return in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0)
            return "SKIP no private mount namespace (unshare: " + std::string(strerror(errno)) + ")";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_dir.c_str(), "tmpfs", 0, "size=192k") != 0)
            return "SKIP tmpfs cannot be mounted (" + std::string(strerror(errno)) + ")";
        return body();
    });
}

TEST(TexturePackFaults, FullFileSystemKeepsTheOldPack) {
    TempDir tmp;
    const std::string mnt = tmp / "mnt";
    std::filesystem::create_directories(fs_path(mnt));
    for (int i = 0; i < 6; ++i) write_file(tmp / ("src/img" + std::to_string(i) + ".png"), std::string(60000, 'x'));

    const std::string report = in_small_filesystem(mnt, [&] {
        const std::string game = mnt + "/game/";
        const std::string pack = game + "mods/texture-packs/SLES-04417";
        write_file(game + "mods/state.toml", "format_version = 2\n");
        write_file(pack + "/replacements/old.png", "o");
        write_file(pack + "/config.yaml", "old");
        std::string error;
        const bool ok = texture_pack_import(tmp / "src", game, kSerial, {}, error);
        std::string r = ok ? "ok" : error.substr(0, error.find(':'));
        for (const auto& [name, content] : test::tree(pack)) r += "|" + name + "=" + content;
        r += "|state=" + test::read_file(game + "mods/state.toml");
        return r;
    });
    if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "Datei lässt sich nicht schreiben|config.yaml=old|replacements/old.png=o|state=format_version = 2\n");
}

}  // namespace
}  // namespace kvr
