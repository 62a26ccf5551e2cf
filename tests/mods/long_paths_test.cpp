// Paths past 260 characters: a game folder that deep (an install folder far
// down a user's documents, a pack with long names) must work for every file
// operation of the texture packs and the shared settings, on Windows (under
// Wine in the test run) as everywhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mods/settings_text.h"
#include "mods/shared_settings.h"
#include "mods/texture_pack_import.h"
#include "platform/folder_list.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "texture_pack_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const char* const kSerial = "SLES-04417";

// A folder below `base` whose path is at least `length` characters long.
std::string deep(const std::string& base, std::size_t length) {
    std::string p = base;
    for (int i = 0; p.size() < length; ++i) p += "/Ordner mit einem recht langen Namen " + std::to_string(i);
    return p;
}

// Removes a tree by the platform's own listing: the C++ library's walk does
// not reach past 260 characters on Windows.
void remove_tree(const std::string& dir) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    list_folder(dir, entries, ec);
    for (const FolderEntry& e : entries) {
        const std::string p = dir + "/" + e.name;
        if (e.type == FolderEntry::Type::Folder) remove_tree(p);
        else fs::remove(fs_path(p), ec);
    }
    fs::remove(fs_path(dir), ec);
}

class LongPaths : public ::testing::Test {
protected:
    void TearDown() override { remove_tree(tmp_.path()); }
    test::TempDir tmp_;
};

TEST_F(LongPaths, TexturePackImportRemovalAndPresence) {
    const std::string game = deep(tmp_.path(), 300) + "/";
    const std::string pack = game + "mods/texture-packs/" + kSerial;
    ASSERT_GE(pack.size(), 300u);
    test::write_file(game + "mods/state.toml", "format_version = 2\n");

    const std::string src = deep(tmp_ / "quelle", 280);
    const std::string name = std::string(120, 'b') + ".png";
    test::write_file(src + "/replacements/ui/" + name, "B");
    test::write_file(src + "/replacements/a.png", "A");
    test::write_file(src + "/config.yaml", "c: 1\n");
    std::string error;
    std::uint64_t images = 0;
    ASSERT_TRUE(texture_pack_import(src, game, kSerial, {}, error, &images)) << error;
    EXPECT_EQ(images, 2u);
    EXPECT_EQ(test::read_file(pack + "/replacements/ui/" + name), "B");
    EXPECT_EQ(test::read_file(pack + "/config.yaml"), "c: 1\n");
    EXPECT_TRUE(texture_pack_present(game, kSerial));
    EXPECT_FALSE(texture_pack_unsettled(game, kSerial));

    // A ZIP at a long path replaces it.
    test::ZipWriter zip;
    zip.add_deflated("Pack/replacements/" + name, std::string(3000, 'z'));
    const std::string archive = src + "/pack.zip";
    zip.write(archive);
    ASSERT_TRUE(texture_pack_import(archive, game, kSerial, {}, error)) << error;
    EXPECT_EQ(test::read_file(pack + "/replacements/" + name), std::string(3000, 'z'));
    EXPECT_FALSE(test::exists(pack + "/config.yaml"));

    ASSERT_TRUE(texture_pack_remove(game, kSerial, error)) << error;
    EXPECT_FALSE(test::exists(pack + "/replacements"));
    EXPECT_FALSE(texture_pack_present(game, kSerial));
    EXPECT_EQ(test::read_file(game + "mods/state.toml"), "format_version = 2\n");
}

TEST_F(LongPaths, SharedSettingsTravel) {
    const std::string config = deep(tmp_ / "config", 300) + "/";
    const std::string game1 = deep(tmp_ / "eins", 300) + "/";
    const std::string game2 = deep(tmp_ / "zwei", 300) + "/";
    test::write_file(game1 + "settings.toml", "[video]\nscale = 4\n[audio]\nvolume = 7\n");
    test::write_file(game1 + "input.ini", "[Pad1]\n");
    shared_settings_collect(config, game1);
    EXPECT_EQ(test::read_file(config + "settings.toml"), "[video]\nscale = 4\n\n[audio]\nvolume = 7\n");
    shared_settings_apply(config, game2);
    EXPECT_EQ(test::read_file(game2 + "settings.toml"), "[video]\nscale = 4\n\n[audio]\nvolume = 7\n");
    EXPECT_EQ(test::read_file(game2 + "input.ini"), "[Pad1]\n");
    std::string text;
    ASSERT_TRUE(settings_text::read_file(game2 + "input.ini", text));
    EXPECT_EQ(text, "[Pad1]\n");
    EXPECT_FALSE(test::exists(game2 + "settings.toml.tmp"));
}

}  // namespace
}  // namespace kvr
