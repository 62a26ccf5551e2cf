// Failures of a texture pack import or removal that need POSIX tools to make
// them real as root: an immutable file or folder, a link that loops, folders
// this process may not read (root without its file-permission override), and
// a small or full file system in a private mount namespace. Each test skips
// with the reason where the machine cannot do it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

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
    const std::string refused =
        "Mod-Auswahl (state.toml) lässt sich nicht speichern: " + g.game + "mods/state.toml (nicht erlaubt)";
    EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error, &images));
    EXPECT_EQ(error, refused);
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(test::read_file(g.pack + "/replacements/n.png"), "N");  // the pack itself is in place
    EXPECT_FALSE(test::exists(g.game + "mods/state.toml.tmp"));
    EXPECT_EQ(g.state(), g.state_text);

    // The removal settles the pending import first, which cannot write the
    // state file either: nothing is taken away.
    EXPECT_FALSE(texture_pack_remove(g.game, kSerial, error));
    EXPECT_EQ(error, refused);
    EXPECT_EQ(test::read_file(g.pack + "/replacements/n.png"), "N");
}

TEST(TexturePackFaults, RemovalWhoseStateFileCannotBeWrittenPutsThePackBack) {
    GameWithPack g;
    Immutable lock(g.game + "mods/state.toml");
    if (!lock.ok) GTEST_SKIP() << "the file system of the temporary folder has no immutable flag";
    std::string error;
    EXPECT_FALSE(texture_pack_remove(g.game, kSerial, error));
    EXPECT_EQ(error, "Mod-Auswahl (state.toml) lässt sich nicht speichern: " + g.game + "mods/state.toml (nicht erlaubt)");
    EXPECT_EQ(g.files(), test::old_pack_files());
    EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
    EXPECT_FALSE(test::exists(g.pack + "/replacements.remove"));
}

TEST(TexturePackFaults, RemovalWhoseFilesCannotBeDeletedIsCompletedLater) {
    // The pack is out of the game's sight and switched off at once; what
    // cannot be deleted stays under the removal name until the next settling.
    GameWithPack g;
    const std::string enabled = mod_state_set_hd_textures(g.state_text, true, "1.4.0");
    test::write_file(g.game + "mods/state.toml", enabled);
    std::string error;
    {
        Immutable lock(g.pack + "/replacements/old1.png");
        if (!lock.ok) GTEST_SKIP() << "the file system of the temporary folder has no immutable flag";
        EXPECT_TRUE(texture_pack_remove(g.game, kSerial, error)) << error;
        EXPECT_FALSE(texture_pack_present(g.game, kSerial));
        EXPECT_FALSE(test::exists(g.pack + "/replacements"));
        EXPECT_FALSE(test::exists(g.pack + "/config.yaml"));
        EXPECT_EQ(g.state(), g.state_text);
        EXPECT_TRUE(test::exists(g.pack + "/replacements.remove/old1.png"));
        EXPECT_TRUE(texture_pack_unsettled(g.game, kSerial));
        EXPECT_FALSE(texture_pack_recover(g.game, kSerial, {}, &error));
        EXPECT_EQ(error.rfind("Paket lässt sich nicht löschen: " + g.pack + "/replacements.remove/old1.png (", 0), 0u)
            << error;
        lock.path = g.pack + "/replacements.remove/old1.png";  // where the file is now, for the lock's release
    }
    EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
    EXPECT_EQ(g.files(), (std::map<std::string, std::string>{{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}}));
    EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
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

// Root reads every folder; without its two file-permission capabilities it
// is bound by the mode bits like anyone else. Call in a child only.
bool drop_permission_override() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~mask;
    data[0].permitted &= ~mask;
    data[0].inheritable &= ~mask;
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(TexturePackFaults, UnreadableFoldersMatterOnlyWhereImagesWouldBeTaken) {
    struct Row {
        const char* what;
        const char* locked;  // below the pack, made unreadable
        const char* error;   // nullptr: the import succeeds
    };
    const Row rows[] = {
        {"the dumps of the pack", "Pack/dumps/private", nullptr},
        {"a folder beside the replacement folder", "Pack/extras", nullptr},
        {"a folder inside the replacement folder", "Pack/replacements/ui",
         "Ordner lässt sich nicht lesen: {src}/Pack/replacements/ui (keine Berechtigung)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameWithPack g;
        const std::string src = g.tmp / "src";
        write_file(src + "/Pack/replacements/a.png", "A");
        write_file(src + "/" + row.locked + "/hidden.png", "H");
        ASSERT_EQ(::chmod((src + "/" + row.locked).c_str(), 0), 0);
        const std::string report = in_child([&] {
            if (!drop_permission_override()) return std::string("SKIP capabilities cannot be dropped");
            std::string error;
            return texture_pack_import(src, g.game, kSerial, {}, error) ? std::string("ok") : error;
        });
        ::chmod((src + "/" + row.locked).c_str(), 0755);
        if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
        if (row.error == nullptr) {
            EXPECT_EQ(report, "ok");
            EXPECT_EQ(test::read_file(g.pack + "/replacements/a.png"), "A");
        } else {
            std::string want = row.error;
            want.replace(want.find("{src}"), 5, src);
            EXPECT_EQ(report, want);
            EXPECT_EQ(g.files(), test::old_pack_files());
            EXPECT_TRUE(g.clean());
        }
    }
}

TEST(TexturePackFaults, UnreadablePackFolderNamesItselfAndTheReason) {
    GameWithPack g;
    const std::string src = g.tmp / "src";
    write_file(src + "/a.png", "A");
    ASSERT_EQ(::chmod(src.c_str(), 0), 0);
    const std::string report = in_child([&] {
        if (!drop_permission_override()) return std::string("SKIP capabilities cannot be dropped");
        std::string error;
        return texture_pack_import(src, g.game, kSerial, {}, error) ? std::string("ok") : error;
    });
    ::chmod(src.c_str(), 0755);
    if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "Ordner lässt sich nicht lesen: " + src + " (keine Berechtigung)");
    EXPECT_EQ(g.files(), test::old_pack_files());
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

// The pack folder on a tmpfs of 192 KiB with an old pack; `files` is the
// new pack. Returns the outcome, the pack folder's files and the state file.
std::string import_into_small_filesystem(const std::vector<std::pair<std::string, std::size_t>>& files) {
    TempDir tmp;
    const std::string mnt = tmp / "mnt";
    std::filesystem::create_directories(fs_path(mnt));
    for (const auto& [name, size] : files) write_file(tmp / ("src/" + name), std::string(size, 'x'));
    return in_small_filesystem(mnt, [&] {
        const std::string game = mnt + "/game/";
        const std::string pack = game + "mods/texture-packs/SLES-04417";
        write_file(game + "mods/state.toml", "format_version = 2\n");
        write_file(pack + "/replacements/old.png", "o");
        write_file(pack + "/config.yaml", "old");
        std::string error;
        const bool ok = texture_pack_import(tmp / "src", game, kSerial, {}, error);
        std::string r = ok ? "ok" : error;
        const std::size_t at = r.find(mnt);
        if (at != std::string::npos) r.replace(at, mnt.size(), "MNT");
        for (const auto& [name, content] : test::tree(pack)) r += "|" + name + "=" + content;
        r += "|state=" + test::read_file(game + "mods/state.toml");
        return r;
    });
}

TEST(TexturePackFaults, PackLargerThanTheFreeSpaceIsRefusedBeforeStaging) {
    std::vector<std::pair<std::string, std::size_t>> files;
    for (int i = 0; i < 6; ++i) files.emplace_back("img" + std::to_string(i) + ".png", 60000);
    const std::string report = import_into_small_filesystem(files);
    if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
    // Both figures, in decimal megabytes; the free one depends on the tmpfs.
    const std::string head = "zu wenig Platz: 0.4 MB nötig, 0.";
    EXPECT_EQ(report.substr(0, head.size()), head) << report;
    EXPECT_NE(report.find(" MB frei in MNT/game/mods/texture-packs/SLES-04417|"), std::string::npos) << report;
    EXPECT_NE(report.find("|config.yaml=old|replacements/old.png=o|state=format_version = 2\n"), std::string::npos)
        << report;
}

TEST(TexturePackFaults, FullFileSystemKeepsTheOldPack) {
    // 60 small images fit by their bytes (the check passes), not by the
    // memory pages a tmpfs gives each of them: the disk fills up halfway.
    std::vector<std::pair<std::string, std::size_t>> files;
    for (int i = 0; i < 60; ++i) files.emplace_back("img" + std::to_string(i) + ".png", 100);
    const std::string report = import_into_small_filesystem(files);
    if (report.rfind("SKIP", 0) == 0) GTEST_SKIP() << report.substr(5);
    const std::string head = "Datei lässt sich nicht schreiben: MNT/game/mods/texture-packs/SLES-04417/";
    EXPECT_EQ(report.substr(0, head.size()), head) << report;
    EXPECT_NE(report.find(" (kein Speicherplatz frei)|config.yaml=old|replacements/old.png=o|state=format_version = 2\n"),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace kvr
