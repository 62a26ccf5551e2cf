// Taking over the user data of an old installation, on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "setup/setup_files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The number of copied files goes in front of this, so the expected text reads "13 Datei(en)
// übernommen ...".
const std::string kCopiedSuffix = " Datei(en) übernommen (Spielstände, Einstellungen, Texturpakete).";
const std::string kNothing = "Nichts zu übernehmen: alles ist schon da.";
const std::string kNoInstall = "Im gewählten Ordner gibt es keine Installation (play/games fehlt).";
const std::string kSameFolder = "Das ist der Ordner dieser Version. Bitte den Ordner der alten Version wählen.";

// Looks at the entry itself and does not follow links, so a link whose target is missing still
// counts as existing.
bool exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fs_path(p), ec));
}

// Every file and folder below `root`, relative, for "nothing changed" checks.
std::set<std::string> tree(const std::string& root) {
    // A sorted set, so two snapshots compare equal whatever order the file system lists its
    // entries in. It holds names only; changed contents have to be checked with read_file.
    std::set<std::string> out;
    std::error_code ec;
    // Any error ends the walk, and a root that does not exist gives an empty set.
    for (fs::recursive_directory_iterator it(fs_path(root), ec), end; !ec && it != end; it.increment(ec))
        out.insert(path_utf8(it->path().lexically_relative(fs_path(root))));
    return out;
}

// Two installations side by side: the old one with data of both games, a
// game that is not in the catalogue, shared settings and a keystore.
struct Installations {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    TempDir t;
    std::string old_root = t / "alt";
    std::string new_root = t / "neu";

    // Fills the old side with files that must be taken and neighbours that must stay behind, and
    // gives the new side one file that is in the way.
    Installations() {
        const std::string g1 = old_root + "/play/games/kvr1996";
        write_file(g1 + "/mc/slot1.mcd", "karte 1");
        // A card in a subfolder shows that mc is copied with everything below it.
        write_file(g1 + "/mc/sicherung/slot2.mcd", "karte 2");
        write_file(g1 + "/settings.toml", "alt-settings");
        write_file(g1 + "/input.ini", "alt-input");
        write_file(g1 + "/disc.cfg", "/discs/kvr.cue\n");
        write_file(g1 + "/mods/state.toml", "alt-state");
        write_file(g1 + "/mods/texture-packs/SLUS-00001/config.yaml", "pack");
        write_file(g1 + "/mods/texture-packs/SLUS-00001/replacements/a.png", "a");
        write_file(g1 + "/keybinds.ini", "alt-keys");
        write_file(g1 + "/kvr1996", "the old game executable");  // not user data
        write_file(g1 + "/mods/bundled/x.txt", "shipped with the game");
        write_file(old_root + "/play/games/kvr2000/input.ini", "alt-input-2");
        // A folder tree without a single file; nothing of it may turn up in the new installation.
        fs::create_directories(fs_path(old_root + "/play/games/kvr2000/mc/leer"));
        // Game folders are taken as they are found, whether or not the catalogue knows the name.
        write_file(old_root + "/play/games/eigenbau/settings.toml", "fremd");
        write_file(old_root + "/play/games/liesmich.txt", "a file, no game folder");
        write_file(old_root + "/play/config/shared.toml", "geteilt");
        write_file(old_root + "/play/config/profile/p1.ini", "profil");
        write_file(old_root + "/play/android/kvr.keystore", "schluessel");
        write_file(old_root + "/play/android/build.log", "not user data");
        write_file(old_root + "/play/setup.log", "not user data");
        // The new version was set up already: its own settings are newer.
        write_file(new_root + "/tools/build_all.py", "");
        // The same file exists on both sides with different contents, so an overwrite would be
        // seen.
        write_file(new_root + "/play/games/kvr1996/settings.toml", "neu-settings");
    }
};

TEST(Migration, CopiesWhatIsMissingOnceAndNeverOverwrites) {
    Installations in;
    const MigrateResult first = migrate_install(in.old_root, in.new_root);
    EXPECT_TRUE(first.ok);
    // kvr1996: 2 cards, input, disc.cfg, state, 2 pack files, keys (its
    // settings.toml exists); kvr2000: input; eigenbau: settings; config: 2;
    // keystore: 1.
    EXPECT_EQ(first.copied, 13);
    // 8 files of kvr1996, 1 of kvr2000, 1 of eigenbau, 2 from config and the keystore add up to
    // 13.
    EXPECT_EQ(first.message, "13" + kCopiedSuffix);

    const std::string g1 = in.new_root + "/play/games/kvr1996";
    // The new version's own file wins over the old one.
    EXPECT_EQ(read_file(g1 + "/settings.toml"), "neu-settings");
    EXPECT_EQ(read_file(g1 + "/mc/slot1.mcd"), "karte 1");
    EXPECT_EQ(read_file(g1 + "/mc/sicherung/slot2.mcd"), "karte 2");
    EXPECT_EQ(read_file(g1 + "/disc.cfg"), "/discs/kvr.cue\n");
    EXPECT_EQ(read_file(g1 + "/mods/texture-packs/SLUS-00001/replacements/a.png"), "a");
    EXPECT_EQ(read_file(g1 + "/keybinds.ini"), "alt-keys");
    EXPECT_EQ(read_file(in.new_root + "/play/games/eigenbau/settings.toml"), "fremd");
    EXPECT_EQ(read_file(in.new_root + "/play/config/profile/p1.ini"), "profil");
    EXPECT_EQ(read_file(in.new_root + "/play/android/kvr.keystore"), "schluessel");
    // Only the listed user data comes along; folders without files are not made.
    for (const char* not_taken : {"/play/games/kvr1996/kvr1996", "/play/games/kvr1996/mods/bundled",
                                  "/play/games/kvr2000/mc", "/play/games/liesmich.txt",
                                  "/play/android/build.log", "/play/setup.log"}) {
        SCOPED_TRACE(not_taken);
        EXPECT_FALSE(exists(in.new_root + not_taken));
    }

    // Taken after the first run, so the second has to leave exactly these names, with no temporary
    // or additional files.
    const std::set<std::string> after_first = tree(in.new_root);
    const MigrateResult second = migrate_install(in.old_root, in.new_root);
    EXPECT_TRUE(second.ok);
    // Every file is now present in the new installation, so a repeated run finds nothing missing
    // and still reports success.
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.message, kNothing);
    EXPECT_EQ(tree(in.new_root), after_first);
}

TEST(Migration, PartlyPresentTexturePackGetsOnlyItsMissingFiles) {
    TempDir t;
    const std::string pack = "/play/games/kvr2000/mods/texture-packs/SLUS-00002";
    // Each file holds "alt" plus its own relative name, so the reads below show both which side
    // and which file a copy came from.
    for (const char* f : {"/config.yaml", "/replacements/a.png", "/replacements/b.png", "/replacements/sub/c.png"})
        write_file(t / "alt" + pack + f, std::string("alt") + f);
    write_file(t / "alt/play/games/kvr2000/mods/state.toml", "alt-state");
    // Two of the four pack files are already there with contents of their own.
    write_file(t / "neu" + pack + "/replacements/a.png", "neu-a");
    write_file(t / "neu" + pack + "/config.yaml", "neu-config");
    write_file(t / "neu/play/games/kvr2000/mods/state.toml", "neu-state");

    const MigrateResult r = migrate_install(t / "alt", t / "neu");
    EXPECT_TRUE(r.ok);
    // Five old files, three of them present in the new installation: only b.png and sub/c.png are
    // missing. A pack is therefore completed file by file, not skipped because its folder exists.
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.message, "2" + kCopiedSuffix);
    EXPECT_EQ(read_file(t / "neu" + pack + "/replacements/a.png"), "neu-a");
    EXPECT_EQ(read_file(t / "neu" + pack + "/config.yaml"), "neu-config");
    EXPECT_EQ(read_file(t / "neu" + pack + "/replacements/b.png"), "alt/replacements/b.png");
    EXPECT_EQ(read_file(t / "neu" + pack + "/replacements/sub/c.png"), "alt/replacements/sub/c.png");
    EXPECT_EQ(read_file(t / "neu/play/games/kvr2000/mods/state.toml"), "neu-state");
}

TEST(Migration, OnlyGameDataWithoutConfigAndKeystore) {
    TempDir t;
    write_file(t / "alt/play/games/kvr1996/settings.toml", "s");
    // The android folder exists but holds no keystore, so it must not be created on the new side.
    write_file(t / "alt/play/android/build.log", "no keystore here");
    // Typed paths may end in a separator.
    const MigrateResult r = migrate_install(t / "alt/", t / "neu");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(r.message, "1" + kCopiedSuffix);
    // Target folders are only made when a file goes into them.
    EXPECT_FALSE(exists(t / "neu/play/config"));
    EXPECT_FALSE(exists(t / "neu/play/android"));

    // An installation whose play/games holds no game data yet: accepted, nothing to do.
    TempDir e;
    // An empty play/games is enough to count as an installation, unlike the folders refused in the
    // next test.
    fs::create_directories(fs_path(e / "alt/play/games"));
    const MigrateResult empty = migrate_install(e / "alt", e / "neu");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.copied, 0);
    EXPECT_EQ(empty.message, kNothing);
}

TEST(Migration, PicksThatAreNoOldInstallationAreRefusedWithoutCopying) {
    TempDir t;
    const std::string new_root = t / "neu";
    // Gives the current installation a play/games of its own, so that picking it passes the first
    // rule and reaches the one about the same folder.
    write_file(new_root + "/play/games/kvr1996/settings.toml", "neu");
    write_file(t / "datei.cue", "a file picked instead of a folder");
    write_file(t / "games-als-datei/play/games", "play/games is a file");
    write_file(t / "nur-play/play/config/shared.toml", "no games folder");
    fs::create_directories(fs_path(t / "leer"));
    struct Case {
        const char* what;
        std::string old_root;
        std::string message;
    };
    // Each pick comes with the one message it must give. The spelling through leer/.. and a
    // trailing slash has to be recognised as the current folder, so a plain comparison of strings
    // would not do. Picking the play folder itself fails because play/play/games does not exist.
    const Case cases[] = {
        {"a file", t / "datei.cue", kNoInstall},
        {"a path below a file", t / "datei.cue/play", kNoInstall},
        {"play/games is a file", t / "games-als-datei", kNoInstall},
        {"play without games", t / "nur-play", kNoInstall},
        {"an empty folder", t / "leer", kNoInstall},
        {"a path that does not exist", t / "gibt-es-nicht", kNoInstall},
        {"nothing typed", "", kNoInstall},
        {"the current installation", new_root, kSameFolder},
        {"the current installation, spelled otherwise", t / "leer/../neu/", kSameFolder},
        {"the current installation's play folder", new_root + "/play", kNoInstall},
    };
    // One snapshot serves all cases, since none of them may change the new installation.
    const std::set<std::string> before = tree(new_root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MigrateResult r = migrate_install(c.old_root, new_root);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.copied, 0);
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(tree(new_root), before);
    // The snapshot compares names only, so the content is read as well.
    EXPECT_EQ(read_file(new_root + "/play/games/kvr1996/settings.toml"), "neu");

    // The current folder before anything was installed there: the first rule wins.
    TempDir fresh;
    write_file(fresh / "tools/build_all.py", "");
    // Old and new are the same folder here, yet the message is the one about the missing
    // installation: play/games is looked for before the folders are compared.
    EXPECT_EQ(migrate_install(fresh.path(), fresh.path()).message, kNoInstall);
}

TEST(Migration, FilesWhereFoldersAreExpectedCostOnlyTheirOwnItems) {
    TempDir t;
    const std::string old_g = t / "alt/play/games/kvr1996";
    const std::string new_g = t / "neu/play/games/kvr1996";
    // Still user data: the file is copied under the same name, although mc is usually a folder.
    write_file(old_g + "/mc", "memory cards as one file");            // a file where a folder is usual
    write_file(old_g + "/mods/state.toml", "alt-state");
    write_file(old_g + "/input.ini", "alt-input");
    write_file(old_g + "/keybinds.ini", "alt-keys");
    write_file(old_g + "/settings.toml", "alt-settings");
    const std::string old_pack = old_g + "/mods/texture-packs/SLUS-00001";
    // Three files in three places of one pack: only the one below a is blocked on the new side.
    write_file(old_pack + "/a/1.png", "1");
    write_file(old_pack + "/b/2.png", "2");
    write_file(old_pack + "/c.png", "3");
    // For this game both the state and the pack have to go below mods, which is a file on the new
    // side; only input.ini has a free place.
    write_file(t / "alt/play/games/kvr2000/mods/state.toml", "alt-state-2");
    write_file(t / "alt/play/games/kvr2000/mods/texture-packs/SLUS-00002/x.png", "x");
    write_file(t / "alt/play/games/kvr2000/input.ini", "alt-input-2");
    // The new installation has a file where a folder must go and a folder
    // where a file would go.
    write_file(new_g + "/mods/texture-packs/SLUS-00001/a", "a file named like the folder");
    // The name is taken, even though not by a file, so the old settings are neither copied over it
    // nor put inside it.
    fs::create_directories(fs_path(new_g + "/settings.toml"));
    write_file(t / "neu/play/games/kvr2000/mods", "a file named mods");

    const MigrateResult r = migrate_install(t / "alt", t / "neu");
    // Single items that cannot be copied do not make the whole run fail; they are just missing
    // from the count.
    EXPECT_TRUE(r.ok);
    // kvr1996: mc, input, state, b/2.png, c.png, keys; a/1.png fails and
    // settings.toml is taken (by a folder). kvr2000: input only.
    EXPECT_EQ(r.copied, 7);
    EXPECT_EQ(read_file(new_g + "/mc"), "memory cards as one file");
    EXPECT_EQ(read_file(new_g + "/mods/texture-packs/SLUS-00001/b/2.png"), "2");
    EXPECT_EQ(read_file(new_g + "/mods/texture-packs/SLUS-00001/c.png"), "3");
    // What stands in the way is kept, not replaced by the folder the old pack would need.
    EXPECT_EQ(read_file(new_g + "/mods/texture-packs/SLUS-00001/a"), "a file named like the folder");
    EXPECT_EQ(read_file(new_g + "/keybinds.ini"), "alt-keys");
    std::error_code ec;
    EXPECT_TRUE(fs::is_directory(fs_path(new_g + "/settings.toml"), ec));
    EXPECT_EQ(read_file(t / "neu/play/games/kvr2000/mods"), "a file named mods");
    EXPECT_EQ(read_file(t / "neu/play/games/kvr2000/input.ini"), "alt-input-2");
}

TEST(Migration, ALinkInTheNewInstallationIsNotWrittenThrough) {
    TempDir t;
    write_file(t / "alt/play/games/kvr1996/settings.toml", "alt");
    fs::create_directories(fs_path(t / "neu/play/games/kvr1996"));
    std::error_code ec;
    // The link's target does not exist. A check that follows links would take settings.toml for
    // missing, and the copy would then create anderswo.toml, outside the installation.
    fs::create_symlink(fs_path(t / "anderswo.toml"), fs_path(t / "neu/play/games/kvr1996/settings.toml"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const MigrateResult r = migrate_install(t / "alt", t / "neu");
    EXPECT_TRUE(r.ok);
    // The link itself counts as present, so nothing is copied.
    EXPECT_EQ(r.copied, 0);
    EXPECT_FALSE(exists(t / "anderswo.toml"));
}

#ifndef _WIN32
// A copy that breaks off half way (here: the file size limit, standing in
// for a full disk) must not leave a truncated file that every later
// migration would keep; the other files are copied all the same.
TEST(Migration, ACopyThatBreaksOffLeavesNoTruncatedFile) {
    TempDir t;
    // 256 KiB, four times the limit set below, while the settings file stays far under it.
    write_file(t / "alt/play/games/kvr1996/mc/gross.mcd", std::string(256 * 1024, 'm'));
    write_file(t / "alt/play/games/kvr1996/settings.toml", "klein");
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    limit.rlim_cur = 64 * 1024;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the copy can handle. This must come before the limit takes
    // effect.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const MigrateResult r = migrate_install(t / "alt", t / "neu");
    // Limit and handler apply to the whole process, so both are put back before the first check,
    // which could otherwise end the test early and leave them set for later ones.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(r.ok);
    // Only settings.toml counts; the card that broke off does not.
    EXPECT_EQ(r.copied, 1);
    EXPECT_FALSE(exists(t / "neu/play/games/kvr1996/mc/gross.mcd"));
    EXPECT_EQ(read_file(t / "neu/play/games/kvr1996/settings.toml"), "klein");
    // With room again, the next run completes the copy.
    const MigrateResult again = migrate_install(t / "alt", t / "neu");
    // Just the card this time, since settings.toml came along in the first run. A truncated card
    // left behind would have counted as present and never been completed.
    EXPECT_EQ(again.copied, 1);
    EXPECT_EQ(read_file(t / "neu/play/games/kvr1996/mc/gross.mcd"), std::string(256 * 1024, 'm'));
}
#endif

}  // namespace
}  // namespace kvr
