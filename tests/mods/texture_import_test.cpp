// Import, removal and presence of texture packs on real files: ZIP archives
// written by the test, folders, and failures made real by what lies on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mods/texture_pack_import.h"
#include "mods/texture_pack_rules.h"
#include "platform/paths.h"
#include "support/zip_writer.h"
#include "texture_pack_fixture.h"

namespace kvr {
namespace {

using test::GameWithPack;
using test::TempDir;
using test::write_file;
using test::ZipWriter;
using Files = std::map<std::string, std::string>;
using Steps = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Names the pack folder below mods/texture-packs/. The first ZIP in this file also uses it as its
// top-level folder, which the import has to strip.
const char* const kSerial = "SLES-04417";

// Expected state text is built with the function that edits state files, not written out by hand.
// These tests therefore prove that the import applied that edit to the earlier content, not how
// the text is laid out. An empty `before` stands for a state file that did not exist.
std::string enabled_state(const std::string& before, const std::string& version) {
    return mod_state_set_hd_textures(before, true, version);
}

// The three stages share one game folder, and each starts from what the stage before it left.
// Reordering them changes what is being proven.
TEST(TexturePackImport, ZipReplacesOldPackThenFolderWithoutConfigThenRemove) {
    GameWithPack g;
    ZipWriter zip;
    zip.add_directory("SLES-04417/replacements");
    zip.add_stored("SLES-04417/replacements/a.png", "AAAA");
    zip.add_deflated("SLES-04417/replacements/ui/b.webp", std::string(5000, 'b'));
    zip.add_stored("SLES-04417/config.yaml", "new: 2\n");
    // The game's pack folder has a dumps/ folder of its own, with dumped.png in it. An archive
    // must not be able to add files there, so this entry has to be missing from both the result
    // and the progress total.
    zip.add_stored("SLES-04417/dumps/should-not-come.png", "x");
    zip.add_deflated("SLES-04417/replacements/c.JPG", "CC");
    zip.write(g.tmp / "pack.zip");

    Steps steps;
    std::string error;
    // A start value that differs from the expected 3 shows that the import really sets the count.
    std::uint64_t images = 99;
    // The callback appends to `steps` without a lock and runs here with the default worker count.
    // The test therefore relies on the import never making two progress calls at once.
    ASSERT_TRUE(texture_pack_import(
        g.tmp / "pack.zip", g.game, kSerial, [&](std::uint64_t d, std::uint64_t t) { steps.emplace_back(d, t); },
        error, &images))
        << error;
    // Six entries went into the ZIP but the total is 4: three images and config.yaml. The
    // directory entry and the dumps/ file do not count. The steps must also arrive in rising
    // order, whichever file is finished first.
    EXPECT_EQ(steps, (Steps{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // One less than the progress total, because config.yaml is written but is not an image.
    EXPECT_EQ(images, 3u);
    // notes.txt and dumps/dumped.png were there before the import and survive it. Of the old pack
    // nothing remains, and the nested ui/ folder is kept as it was in the archive.
    EXPECT_EQ(g.files(), (Files{{"config.yaml", "new: 2\n"},
                                {"dumps/dumped.png", "dump"},
                                {"notes.txt", "mine"},
                                {"replacements/a.png", "AAAA"},
                                {"replacements/c.JPG", "CC"},
                                {"replacements/ui/b.webp", std::string(5000, 'b')}}));
    EXPECT_TRUE(g.clean());
    EXPECT_EQ(g.state(), enabled_state(g.state_text, "1.4.0"));
    EXPECT_TRUE(texture_pack_present(g.game, kSerial));

    // A second pack, from a folder, without config.yaml: the first pack goes
    // as a whole, its config.yaml included.
    write_file(g.tmp / "second/top.png", "T");
    // This source has no replacements/ folder. Since top.png lies directly in the source, the
    // source itself counts as the image root, and deep/er/ is kept as a subfolder.
    write_file(g.tmp / "second/deep/er/x.jpeg", "X");
    write_file(g.tmp / "second/readme.txt", "ignored");
    images = 0;
    ASSERT_TRUE(texture_pack_import(g.tmp / "second", g.game, kSerial, {}, error, &images)) << error;
    EXPECT_EQ(images, 2u);
    EXPECT_EQ(g.files(), (Files{{"dumps/dumped.png", "dump"},
                                {"notes.txt", "mine"},
                                {"replacements/deep/er/x.jpeg", "X"},
                                {"replacements/top.png", "T"}}));
    EXPECT_TRUE(g.clean());
    // The same text as after the first import: switching on a pack that is already on must not add
    // a second entry or change anything else in the file.
    EXPECT_EQ(g.state(), enabled_state(g.state_text, "1.4.0"));

    // Removing twice: the second time only the state file is rewritten.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(texture_pack_remove(g.game, kSerial, error)) << error;
        EXPECT_EQ(g.files(), (Files{{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}}));
        // Switching on and then off has to give back the earlier text byte for byte, so the user's
        // other settings in the file are untouched.
        EXPECT_EQ(g.state(), g.state_text);
        EXPECT_FALSE(texture_pack_present(g.game, kSerial));
    }
}

TEST(TexturePackImport, FirstImportCreatesFoldersAndStateFile) {
    TempDir tmp;
    const std::string game = tmp / "fresh/";
    // Here the images lie inside one lone folder, so Pack/ is taken as a wrapper and dropped:
    // src/Pack/a.png becomes replacements/a.png. Compare deep/er/ in the test above, which stays
    // because an image lies beside it.
    write_file(tmp / "src/Pack/a.png", "A");
    std::string error;
    ASSERT_TRUE(texture_pack_import(tmp / "src", game, kSerial, {}, error)) << error;
    // Compares the whole game folder, so a forgotten journal, staging folder or temporary state
    // file would show up here as an extra entry. The version is empty because this game has no
    // bundled folder to read it from.
    EXPECT_EQ(test::tree(game),
              (Files{{"mods/state.toml", enabled_state("", "")},
                     {"mods/texture-packs/SLES-04417/replacements/a.png", "A"}}));
}

TEST(TexturePackImport, CopiesOfReadOnlyFilesCanBeReplacedAndRemoved) {
    GameWithPack g(false);
    write_file(g.tmp / "ro/a.png", "A");
    namespace fs = std::filesystem;
    // `replace` sets the mode to exactly owner-read, dropping the write bit that the new file had.
    fs::permissions(fs_path(g.tmp / "ro/a.png"), fs::perms::owner_read, fs::perm_options::replace);
    std::string error;
    ASSERT_TRUE(texture_pack_import(g.tmp / "ro", g.game, kSerial, {}, error)) << error;
    const fs::perms copied = fs::status(fs_path(g.pack + "/replacements/a.png")).permissions();
    // On POSIX, deleting a file needs write permission on its folder, not on the file. The second
    // import and the removal below could pass there even with a read-only copy, so the mode is
    // checked directly.
    EXPECT_NE(copied & fs::perms::owner_write, fs::perms::none) << "the copy took the source's read-only mode";
    // The same source again: this time the import has to replace and delete the copies it made
    // itself.
    ASSERT_TRUE(texture_pack_import(g.tmp / "ro", g.game, kSerial, {}, error)) << error;
    EXPECT_TRUE(texture_pack_remove(g.game, kSerial, error)) << error;
    EXPECT_FALSE(test::exists(g.pack + "/replacements"));
}

TEST(TexturePackImport, SourceKindFollowsTheExtension) {
    GameWithPack g;
    ZipWriter zip;
    zip.add_stored("a.png", "A");
    // The upper-case extension must still select the ZIP reader. The archive also has its image at
    // the top level, without a replacements/ folder.
    zip.write(g.tmp / "upper.ZIP");
    std::string error;
    EXPECT_TRUE(texture_pack_import(g.tmp / "upper.ZIP", g.game, kSerial, {}, error)) << error;
    EXPECT_EQ(test::read_file(g.pack + "/replacements/a.png"), "A");

    // A folder named like an archive is read as one, and fails in the reader.
    write_file(g.tmp / "folder.zip/b.png", "B");
    error.clear();
    // The name decides before the file type does, so b.png inside this folder is never imported,
    // and the pack from upper.ZIP must still be in place afterwards.
    EXPECT_FALSE(texture_pack_import(g.tmp / "folder.zip", g.game, kSerial, {}, error));
    EXPECT_NE(error.find("ZIP"), std::string::npos) << error;
    EXPECT_EQ(test::read_file(g.pack + "/replacements/a.png"), "A");
}

TEST(TexturePackImport, EncryptedEntryIsRefusedBeforeAnythingIsWritten) {
    GameWithPack g;
    ZipWriter zip;
    zip.add_stored("replacements/a.png", "A");
    // Bit 0 of a ZIP entry's flags marks it as encrypted. The data itself stays plain, so the
    // refusal has to come from the flag.
    zip.add_stored("replacements/secret.png", "S").flags = 1;
    zip.write(g.tmp / "enc.zip");
    std::uint64_t images = 77;
    int calls = 0;
    std::string error;
    EXPECT_FALSE(texture_pack_import(
        g.tmp / "enc.zip", g.game, kSerial, [&](std::uint64_t, std::uint64_t) { ++calls; }, error, &images));
    EXPECT_EQ(error, "Eintrag replacements/secret.png: nicht unterstützt (verschlüsselt oder unbekannte Kompression).");
    // The valid a.png comes first in the archive, yet no progress is reported: entries are checked
    // as a whole before the first one is written. A wrong checksum, in contrast, shows only when
    // the data is read.
    EXPECT_EQ(calls, 0);
    // A failed import leaves the caller's count alone, so callers must not read it without
    // checking the result.
    EXPECT_EQ(images, 77u);
    EXPECT_EQ(g.files(), test::old_pack_files());
    EXPECT_TRUE(g.clean());
    EXPECT_EQ(g.state(), g.state_text);
}

// Every failure before the swap leaves the old pack and the state file as
// they were and no temporary entry behind. Each row builds the condition on
// disk; `source` is the pack to import.
struct FailureRow {
    const char* what;
    // Runs on a fresh game folder for each row, since the paths are not known until that folder
    // exists. It may also put entries into the pack folder before the import starts.
    std::function<std::string(GameWithPack&)> setup;  // returns the source
    std::string error_prefix;
};

// Entries are written in the order given, which matters for rows such as a.png followed by
// a.png/b.png. The archive has a fixed name, so a second call for the same game overwrites the
// first.
std::string zip_with(GameWithPack& g, const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipWriter zip;
    for (const auto& [name, data] : entries) zip.add_stored(name, data);
    zip.write(g.tmp / "p.zip");
    return g.tmp / "p.zip";
}

TEST(TexturePackImport, FailuresLeaveTheOldPack) {
    // With .png this makes a name of 304 characters, above the 255 that common file systems allow
    // for one path component.
    const std::string long_name(300, 'n');
    const std::vector<FailureRow> rows = {
        {"neither a ZIP name nor a folder", [](GameWithPack& g) { return g.tmp / "missing"; },
         "Quelle ist weder eine ZIP-Datei noch ein Ordner."},
        {"a plain file without .zip", [](GameWithPack& g) {
             write_file(g.tmp / "pack.rar", "x");
             return g.tmp / "pack.rar";
         },
         "Quelle ist weder eine ZIP-Datei noch ein Ordner."},
        {"not an archive", [](GameWithPack& g) {
             write_file(g.tmp / "junk.zip", std::string(100, 'j'));
             return g.tmp / "junk.zip";
         },
         "Keine gültige ZIP-Datei."},
        {"an entry with a wrong checksum, after others were written", [](GameWithPack& g) {
             ZipWriter zip;
             zip.add_stored("replacements/a.png", "A");
             // The checksum is overwritten after the entry was added, so the archive is well
             // formed and the mismatch appears only while b.png is being read.
             zip.add_stored("replacements/b.png", "B").crc = 0x1234;
             zip.write(g.tmp / "crc.zip");
             return g.tmp / "crc.zip";
         },
         "Eintrag replacements/b.png: Prüfsumme falsch, ZIP-Datei ist beschädigt."},
        {"a name leaving the pack folder",
         [](GameWithPack& g) { return zip_with(g, {{"a.png", "A"}, {"replacements/../../x.png", "X"}}); },
         "Unzulässiger Pfad im Paket: replacements/../../x.png"},
        {"a folder without images", [](GameWithPack& g) {
             write_file(g.tmp / "noimg/readme.txt", "r");
             return g.tmp / "noimg";
         },
         "Das Paket enthält keine Bilder (png, jpg, webp)."},
        {"a file where a folder is expected: a.png, then a.png/b.png",
         [](GameWithPack& g) { return zip_with(g, {{"a.png", "A"}, {"a.png/b.png", "B"}}); },
         "Datei lässt sich nicht schreiben: "},
        {"an over-long file name",
         [long_name](GameWithPack& g) { return zip_with(g, {{"a.png", "A"}, {long_name + ".png", "L"}}); },
         "Datei lässt sich nicht schreiben: "},
        // Without a journal, entries under the import's working names are
        // the user's: the import stops instead of overwriting them.
        {"a folder where config.yaml.new is expected", [](GameWithPack& g) {
             write_file(g.pack + "/config.yaml.new/keep", "k");
             return zip_with(g, {{"a.png", "A"}, {"config.yaml", "c"}});
         },
         "Im Paketordner liegt schon {pack}/config.yaml.new; bitte umbenennen oder löschen."},
        {"a folder where config.yaml.old is expected", [](GameWithPack& g) {
             // The new pack has no config.yaml, but the name still collides: the swap moves the
             // installed pack's config.yaml to config.yaml.old.
             write_file(g.pack + "/config.yaml.old/keep", "k");
             return zip_with(g, {{"a.png", "A"}});
         },
         "Im Paketordner liegt schon {pack}/config.yaml.old; bitte umbenennen oder löschen."},
        {"a backup of the user's called replacements.old", [](GameWithPack& g) {
             write_file(g.pack + "/replacements.old/mine.png", "m");
             return zip_with(g, {{"a.png", "A"}});
         },
         "Im Paketordner liegt schon {pack}/replacements.old; bitte umbenennen oder löschen."},
        {"a source file vanishing during the import", [](GameWithPack& g) {
             write_file(g.tmp / "vanish/a.png", "A");
             // The row works only if a.png is copied first. The progress callback below deletes
             // b.png once one file is done, so b.png has been listed by then but not yet read.
             write_file(g.tmp / "vanish/b.png", "B");
             return g.tmp / "vanish";
         },
         "Datei lässt sich nicht lesen: {tmp}/vanish/b.png (nicht vorhanden)"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        GameWithPack g;
        const std::string source = row.setup(g);
        // Taken after setup, because some rows add entries of the user's to the pack folder and
        // those must survive as well.
        Files before = g.files();
        // One row creates replacements.old itself. The check below is therefore that its presence
        // has not changed, not that it is absent.
        const bool had_old = test::exists(g.pack + "/replacements.old");
        std::string error;
        std::uint64_t images = 55;
        const auto progress = [&](std::uint64_t done, std::uint64_t) {
            // Only the vanishing row has this file; the others never see it.
            if (done == 1) std::filesystem::remove(fs_path(g.tmp / "vanish/b.png"));
        };
        // The progress callback changes the source between two files: one
        // file at a time, so that there is a "between".
        TextureImportControl serial;
        serial.workers = 1;
        EXPECT_FALSE(texture_pack_import(source, g.game, kSerial, progress, error, &images, serial));
        std::string prefix = row.error_prefix;
        // Fills in the paths that are known only at run time: "{pack}/replacements.old" becomes
        // the real pack folder plus "/replacements.old". Only the first occurrence of each mark is
        // replaced.
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{tmp}", g.tmp.path()}, {"{pack}", g.pack}})
            if (const std::size_t at = prefix.find(mark); at != std::string::npos) prefix.replace(at, mark.size(), value);
        // rfind with position 0 is a starts-with test. The rest of the message may hold the
        // system's reason, which the rows leave open.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_EQ(images, 55u);
        EXPECT_EQ(g.files(), before);
        EXPECT_EQ(g.state(), g.state_text);
        EXPECT_FALSE(test::exists(g.pack + "/replacements.import-tmp"));
        EXPECT_EQ(test::exists(g.pack + "/replacements.old"), had_old);
        // A failure that was handled leaves no journal, so the next start has nothing to settle.
        EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
    }
}

TEST(TexturePackImport, WriteErrorNamesTheDestination) {
    GameWithPack g;
    const std::string src = zip_with(g, {{"a.png", "A"}, {"a.png/b.png", "B"}});
    std::string error;
    // The message names the staging folder, not replacements/, because the write fails before the
    // swap.
    EXPECT_FALSE(texture_pack_import(src, g.game, kSerial, {}, error));
    // The path and the system's reason in German.
    EXPECT_EQ(error, "Datei lässt sich nicht schreiben: " + g.pack +
                         "/replacements.import-tmp/a.png/b.png (ein Teil des Pfads ist kein Ordner)");
}

TEST(TexturePackImport, PackFolderThatCannotBeCreated) {
    TempDir tmp;
    const std::string game = tmp / "game/";
    write_file(game + "mods/texture-packs", "a file where the folder belongs");
    write_file(tmp / "src/a.png", "A");
    std::string error;
    EXPECT_FALSE(texture_pack_import(tmp / "src", game, kSerial, {}, error));
    EXPECT_EQ(error, "Paketordner lässt sich nicht anlegen: " + game +
                         "mods/texture-packs/SLES-04417 (ein Teil des Pfads ist kein Ordner)");
    // The blocking file must not be deleted to make room for the folder.
    EXPECT_EQ(test::read_file(game + "mods/texture-packs"), "a file where the folder belongs");
}

TEST(TexturePackImport, StateFileFailureAfterTheSwapKeepsTheNewPack) {
    struct Row {
        const char* what;
        const char* blocker;  // a non-empty folder at this path below G/mods
        std::string error;
    };
    for (const Row& row : {Row{"temporary file is a folder", "state.toml.tmp", ""},
                           Row{"state file is a folder", "state.toml", ""}}) {
        SCOPED_TRACE(row.what);
        GameWithPack g;
        // The fixture's state file has to go so that a folder can take its name. That is also why
        // the state expected at the end is built from an empty text.
        std::filesystem::remove(fs_path(g.game + "mods/state.toml"));
        // The file inside matters: std::filesystem::remove deletes an empty folder but fails on
        // one with content, so the blocker cannot vanish by accident.
        write_file(g.game + "mods/" + row.blocker + "/keep", "k");
        write_file(g.tmp / "src/n.png", "N");
        std::string error;
        std::uint64_t images = 0;
        EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error, &images));
        // Unlike failures before the swap, this one sets the count although the call returns
        // false: the new pack is in place and only the state file is behind.
        EXPECT_EQ(images, 1u);
        EXPECT_EQ(test::read_file(g.pack + "/replacements/n.png"), "N");
        EXPECT_FALSE(test::exists(g.pack + "/replacements/old1.png"));
        EXPECT_TRUE(g.clean());
        if (std::string(row.blocker) == "state.toml") {
            EXPECT_EQ(error, "Mod-Auswahl (state.toml) lässt sich nicht speichern: " + g.game +
                                 "mods/state.toml (keine gewöhnliche Datei)");
            // When the state file itself is blocked, the temporary file must be cleared away. In
            // the other row that name belongs to the blocker, which has to stay.
            EXPECT_FALSE(test::exists(g.game + "mods/state.toml.tmp"));
        } else {
            EXPECT_EQ(error, "Datei lässt sich nicht schreiben: " + g.game + "mods/state.toml.tmp (ist ein Ordner)");
        }
        EXPECT_EQ(test::read_file(g.game + "mods/" + row.blocker + "/keep"), "k");

        // The journal keeps the pending switch: once the blocker is gone, the
        // next settling (at the next start) brings the state file in line.
        EXPECT_TRUE(texture_pack_unsettled(g.game, kSerial));
        std::filesystem::remove_all(fs_path(g.game + "mods/" + row.blocker));
        EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
        EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
        EXPECT_EQ(g.state(), enabled_state("", "1.4.0"));
    }
}

TEST(TexturePackImport, LeftoversOfAnEarlierImportAreSettledFirst) {
    // Killed after the old images were moved aside, before the new ones took
    // their place: the old pack must come back, never be deleted.
    {
        GameWithPack g;
        std::filesystem::rename(fs_path(g.pack + "/replacements"), fs_path(g.pack + "/replacements.old"));
        std::filesystem::rename(fs_path(g.pack + "/config.yaml"), fs_path(g.pack + "/config.yaml.old"));
        write_file(g.pack + "/replacements.import-tmp/half.png", "h");
        write_file(g.pack + "/config.yaml.new", "half");
        // The journal is what makes these names the import's own. Without it the same entries
        // would count as the user's and be left alone.
        write_file(g.pack + "/kvr-import.journal", "");
        EXPECT_TRUE(texture_pack_unsettled(g.game, kSerial));
        EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
        EXPECT_EQ(g.files(), test::old_pack_files());
        EXPECT_TRUE(g.clean());
        EXPECT_EQ(g.state(), g.state_text);
    }
    // Killed after the new images took their place: the new pack is completed.
    {
        GameWithPack g;
        std::filesystem::rename(fs_path(g.pack + "/replacements"), fs_path(g.pack + "/replacements.old"));
        std::filesystem::rename(fs_path(g.pack + "/config.yaml"), fs_path(g.pack + "/config.yaml.old"));
        // The difference from the case above: replacements/ exists beside replacements.old, so the
        // swap has happened and settling goes forward instead of back.
        write_file(g.pack + "/replacements/new.png", "n");
        write_file(g.pack + "/config.yaml.new", "new: 1\n");
        write_file(g.pack + "/kvr-import.journal", "");
        write_file(g.tmp / "src/z.png", "Z");  // the next import settles first
        std::string error;
        ASSERT_TRUE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error)) << error;
        // Neither new.png nor its config.yaml may remain. The settled pack is replaced like any
        // other installed pack, and the source here has no config.yaml.
        EXPECT_EQ(g.files(), (Files{{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}, {"replacements/z.png", "Z"}}));
        EXPECT_TRUE(g.clean());
    }
    // Killed while the removal deleted the renamed pack: the deletion is completed.
    {
        GameWithPack g;
        // config.yaml is still under its normal name, as if the kill came between the two renames.
        // Settling must delete it too, or a config without images would remain.
        std::filesystem::rename(fs_path(g.pack + "/replacements"), fs_path(g.pack + "/replacements.remove"));
        write_file(g.pack + "/kvr-removal.journal", "");
        EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
        EXPECT_EQ(g.files(), (Files{{"dumps/dumped.png", "dump"}, {"notes.txt", "mine"}}));
        EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
    }
}

// Nothing was cut off, so nothing is settled: a backup the user named like
// the import's working folders stays where it is (the start-up settling used
// to delete it whenever a pack was installed).
TEST(TexturePackImport, WithoutAJournalTheUsersOwnEntriesStay) {
    GameWithPack g;
    write_file(g.pack + "/replacements.old/my-backup.png", "backup");
    write_file(g.pack + "/config.yaml.old", "my old config");
    std::filesystem::create_directory(fs_path(g.pack + "/replacements.import-tmp"));  // empty: ours or nobody's
    const Files before = g.files();
    EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
    EXPECT_TRUE(texture_pack_recover(g.game, kSerial));
    EXPECT_EQ(g.files(), before);
    // Checked separately because the file comparison above does not show empty folders.
    EXPECT_FALSE(test::exists(g.pack + "/replacements.import-tmp"));
    EXPECT_EQ(g.state(), g.state_text);
}

TEST(TexturePackImport, NameThatTheFileSystemCannotTake) {
    // Invalid UTF-8: Windows cannot convert it and the import fails at its
    // exception boundary; POSIX takes the bytes as they are.
    GameWithPack g;
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so a strict conversion has to reject
    // this name.
    const std::string bad = "replacements/\xff\xfe.png";
    const std::string src = zip_with(g, {{"replacements/ok.png", "O"}, {bad, "B"}});
    // Tries the conversion at run time instead of testing for a platform, so the expectation
    // follows what fs_path really does here.
    bool converts = true;
    try {
        (void)fs_path("\xff\xfe").native();
    } catch (const std::exception&) {
        converts = false;
    }
    std::string error;
    const bool ok = texture_pack_import(src, g.game, kSerial, {}, error);
    if (converts) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(test::read_file(g.pack + "/replacements/\xff\xfe.png"), "B");
    } else {
        EXPECT_FALSE(ok);
        // Only the start and the closing full stop are compared, since the text in between comes
        // from the exception and may vary.
        EXPECT_EQ(error.rfind("Ungültiger Dateiname im Paket (", 0), 0u) << error;
        EXPECT_EQ(error.back(), '.');
        EXPECT_EQ(g.files(), test::old_pack_files());
    }
    EXPECT_TRUE(g.clean());
}

TEST(TexturePackRemove, FailsWhenConfigCannotBeDeleted) {
    GameWithPack g(false);
    write_file(g.pack + "/replacements/a.png", "A");
    // The file inside makes this a non-empty folder, which a plain remove cannot delete.
    write_file(g.pack + "/config.yaml/inside", "i");  // a folder where the file is expected
    std::string error;
    EXPECT_FALSE(texture_pack_remove(g.game, kSerial, error));
    EXPECT_EQ(error.rfind("Paket lässt sich nicht löschen: ", 0), 0u) << error;
    EXPECT_EQ(g.state(), g.state_text);
    EXPECT_TRUE(test::exists(g.pack + "/dumps/dumped.png"));
}

TEST(TexturePackPresent, Table) {
    struct Row {
        const char* what;
        std::vector<std::string> files;  // below replacements/
        bool present;
    };
    // Names starting with "._" are companion files macOS writes beside the real ones. They carry
    // an image extension but hold no image, so a pack made up of them counts as absent.
    const std::vector<Row> rows = {
        {"no pack folder", {}, false},
        {"only non-images", {"readme.txt", "a.gif"}, false},
        {"only resource forks", {"._a.png", "sub/._b.png"}, false},
        {"one image deep down", {"x.txt", "a/b/c.webp"}, true},
        {"image with upper-case extension", {"A.PNG"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameWithPack g(false);
        for (const std::string& f : row.files) write_file(g.pack + "/replacements/" + f, "x");
        EXPECT_EQ(texture_pack_present(g.game, kSerial), row.present);
    }
    TempDir tmp;
    // A game folder that does not exist gives a plain false, not an exception.
    EXPECT_FALSE(texture_pack_present(tmp / "nowhere/", kSerial));
}

TEST(BundledVersion, SingleSubfolderNamesTheVersion) {
    TempDir tmp;
    const std::string g = tmp / "g/";
    const std::string d = g + "mods/bundled/psx.enhancement.hd-textures/";
    EXPECT_EQ(hd_textures_bundled_version(g), "");
    write_file(d + "readme.txt", "not a folder");
    EXPECT_EQ(hd_textures_bundled_version(g), "");
    write_file(d + "2.0.1/pack.toml", "x");
    EXPECT_EQ(hd_textures_bundled_version(g), "2.0.1");
    // Two version folders are ambiguous, so the answer is empty again instead of the higher
    // number.
    write_file(d + "2.0.2/pack.toml", "x");
    EXPECT_EQ(hd_textures_bundled_version(g), "");
}

}  // namespace
}  // namespace kvr
