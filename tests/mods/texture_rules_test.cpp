// The two pure rules of texture packs: rewriting mods/state.toml and planning
// which files of a pack go where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/texture_pack_rules.h"

namespace kvr {
namespace {

// The launcher's own entries, with line break `nl` and an optional version.
std::string own_entries(const std::string& nl, const std::string& version) {
    std::string s = nl + "[[package]]" + nl + "id = \"psx.enhancement.hd-textures\"" + nl;
    if (!version.empty()) s += "version = \"" + version + "\"" + nl;
    s += nl + "[[feature]]" + nl + "package_id = \"psx.enhancement.hd-textures\"" + nl + "id = \"hd-textures\"" + nl +
         "enabled = true" + nl + "[feature.values]" + nl + "dump = \"false\"" + nl + "replacements = \"true\"" + nl;
    return s;
}

struct StateCase {
    const char* what;
    std::string input;
    bool enable;
    std::string version;
    std::string expected;
};

const std::string kFmt = "format_version = 2\n";

std::vector<StateCase> state_cases() {
    const std::string other_pkg =
        "[[package]]\nid = \"psx.widescreen\"\nversion = \"3\"\n[package.meta]\nauthor = \"x\"\n\n[video]\nscale = 4\n";
    const std::string ours_pkg = "[[package]]\nid = \"psx.enhancement.hd-textures\"\n[package.meta]\nnote = 1\n";
    const std::string ours_feat =
        "[[feature]]\npackage_id = \"psx.enhancement.hd-textures\"\nid = \"hd-textures\"\n[feature.values]\nx = 1\n";
    return {
        {"empty input, enabling", "", true, "1.0", kFmt + own_entries("\n", "1.0")},
        {"empty input, disabling", "", false, "", kFmt},
        {"enabling without version leaves the version line out", "", true, "", kFmt + own_entries("\n", "")},
        {"own entries are removed again", kFmt + own_entries("\n", "1.0"), false, "1.0", kFmt},
        {"enabling again gives the same text", kFmt + own_entries("\n", "0.9"), true, "1.0",
         kFmt + own_entries("\n", "1.0")},
        {"CRLF anywhere: added lines use CRLF, old lines keep theirs", "format_version = 2\r\n# note\n", true, "1",
         "format_version = 2\r\n# note\r\n" + own_entries("\r\n", "1")},
        {"foreign package, its sub-table and a table stay in place", kFmt + other_pkg, true, "",
         kFmt + other_pkg + own_entries("\n", "")},
        {"our blocks go with their sub-tables and the lines inside them; [feature.x] after a plain table stays",
         "format_version = 2\n" + ours_pkg + "[video]\na = 1\n[feature.extra]\nb = 2\n" + ours_feat +
             "# inside our block\n[audio]\nv = 3\n",
         false, "", "format_version = 2\n[video]\na = 1\n[feature.extra]\nb = 2\n[audio]\nv = 3\n"},
        {"header with a comment is another table and stays",
         "[[package]] # hd\nid = \"psx.enhancement.hd-textures\"\n", false, "",
         "[[package]] # hd\nid = \"psx.enhancement.hd-textures\"\n"},
        {"single quotes are not recognised: block stays, ours is added",
         "[[package]]\nid = 'psx.enhancement.hd-textures'\n", true, "",
         "[[package]]\nid = 'psx.enhancement.hd-textures'\n" + own_entries("\n", "")},
        {"id followed by a comment is not recognised",
         "[[package]]\nid = \"psx.enhancement.hd-textures\" # x\n", false, "",
         "[[package]]\nid = \"psx.enhancement.hd-textures\" # x\n"},
        {"indented key with spaces around = is recognised", "a = 1\n[[package]]\n  id   =   \"psx.enhancement.hd-textures\"  \n",
         false, "", "a = 1\n"},
        {"trailing empty lines collapse to one line break", "a = 1\n\n\n\n", false, "", "a = 1\n"},
        {"trailing CRLF lines collapse too", "a = 1\r\n\r\n\r\n", true, "", "a = 1\r\n" + own_entries("\r\n", "")},
        {"last line without a break gets one", "a = 1", true, "", "a = 1\n" + own_entries("\n", "")},
        {"only blank lines count as empty", "\n  \n\t\n", false, "", kFmt},
        {"comments and blank lines between blocks are kept", "# head\n\n[[feature]]\npackage_id = \"other\"\n\n# c\n",
         false, "", "# head\n\n[[feature]]\npackage_id = \"other\"\n\n# c\n"},
    };
}

TEST(ModState, SetHdTexturesTable) {
    for (const StateCase& c : state_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mod_state_set_hd_textures(c.input, c.enable, c.version), c.expected);
    }
}

TEST(ModState, EnableDisableRoundTripKeepsForeignText) {
    const std::string original =
        "format_version = 2\r\n\r\n[[package]]\r\nid = \"psx.widescreen\"\r\n[package.meta]\r\nk = 1\r\n\r\n"
        "[[feature]]\r\npackage_id = \"psx.widescreen\"\r\nid = \"wide\"\r\nenabled = true\r\n";
    const std::string on = mod_state_set_hd_textures(original, true, "2.1");
    EXPECT_EQ(on, original + own_entries("\r\n", "2.1"));
    EXPECT_EQ(mod_state_set_hd_textures(on, true, "2.1"), on);  // idempotent
    EXPECT_EQ(mod_state_set_hd_textures(on, false, "2.1"), original);
}

// --- plan -------------------------------------------------------------------

struct PlanCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<PackCopy> expected;  // empty: the plan fails with `error`
    std::string error;
};

const char* const kNoImages = "Das Paket enthält keine Bilder (png, jpg, webp).";

std::vector<PlanCase> plan_cases() {
    return {
        {"serial folder layout",
         {"SLES-04417/", "SLES-04417/replacements/", "SLES-04417/replacements/a.png",
          "SLES-04417/replacements/ui/b.webp", "SLES-04417/config.yaml", "SLES-04417/dumps/c.png"},
         {{"SLES-04417/replacements/a.png", "replacements/a.png"},
          {"SLES-04417/replacements/ui/b.webp", "replacements/ui/b.webp"},
          {"SLES-04417/config.yaml", "config.yaml"}},
         ""},
        {"loose images in one enclosing folder",
         {"MyPack/a.png", "MyPack/sub/b.jpeg", "MyPack/dumps/c.png", "MyPack/config.yaml"},
         {{"MyPack/a.png", "replacements/a.png"},
          {"MyPack/sub/b.jpeg", "replacements/sub/b.jpeg"},
          {"MyPack/config.yaml", "config.yaml"}},
         ""},
        {"loose images at the top, macOS litter",
         {"a.png", "readme.txt", "__MACOSX/MyPack/._a.png", "sub/._b.png"},
         {{"a.png", "replacements/a.png"}},
         ""},
        {"Windows separators keep the source", {"pack\\replacements\\a.png"},
         {{"pack\\replacements\\a.png", "replacements/a.png"}}, ""},
        {"dot and empty segments are dropped", {"./replacements//a.png"},
         {{"./replacements//a.png", "replacements/a.png"}}, ""},
        {"shallowest replacement folder wins", {"X/replacements/a.png", "replacements/b.png"},
         {{"replacements/b.png", "replacements/b.png"}}, ""},
        {"first name at the best depth fixes the prefix",
         {"A/replacements/a.png", "B/replacements/b.png", "A/config.yaml", "B/config.yaml"},
         {{"A/replacements/a.png", "replacements/a.png"}, {"A/config.yaml", "config.yaml"}}, ""},
        {"two top folders: nothing stripped", {"A/a.png", "B/b.png"},
         {{"A/a.png", "replacements/A/a.png"}, {"B/b.png", "replacements/B/b.png"}}, ""},
        {"top image next to a folder: nothing stripped", {"a.png", "P/b.png"},
         {{"a.png", "replacements/a.png"}, {"P/b.png", "replacements/P/b.png"}}, ""},
        {"enclosing folder compared case-sensitively", {"P/a.png", "p/b.png"},
         {{"P/a.png", "replacements/P/a.png"}, {"p/b.png", "replacements/p/b.png"}}, ""},
        {"dumps at the top level only is skipped", {"dumps/a.png", "x/dumps/b.png", "DUMPS"},
         {{"x/dumps/b.png", "replacements/x/dumps/b.png"}}, ""},
        {"folder name case, loose images beside it ignored",
         {"Pack/REPLACEMENTS/a.PNG", "Pack/Replacements/b.JPEG", "Pack/c.png", "Pack/CONFIG.YAML",
          "Pack/replacements/config.yaml", "Other/replacements/d.png"},
         {{"Pack/REPLACEMENTS/a.PNG", "replacements/a.PNG"},
          {"Pack/Replacements/b.JPEG", "replacements/b.JPEG"},
          {"Pack/CONFIG.YAML", "config.yaml"}},
         ""},
        {"a file named replacements is no folder", {"replacements", "a.png"},
         {{"a.png", "replacements/a.png"}}, ""},
        {"other formats are no images", {"a.gif", "b.bmp", "c.dds", "d.jpg"}, {{"d.jpg", "replacements/d.jpg"}}, ""},
        {"config only in a nested folder without replacements is ignored", {"a.png", "x/config.yaml", "config.yaml"},
         {{"a.png", "replacements/a.png"}, {"config.yaml", "config.yaml"}}, ""},
        {"non-ASCII bytes compared exactly", {"\xC3\x9C/replacements/\xC3\xA4.png", "\xC3\xBC/replacements/b.png"},
         {{"\xC3\x9C/replacements/\xC3\xA4.png", "replacements/\xC3\xA4.png"}}, ""},
        {"parent segment", {"ok.png", "a/../b.png", "/x.png"}, {}, "Unzulässiger Pfad im Paket: a/../b.png"},
        {"drive letter", {"C:/x.png"}, {}, "Unzulässiger Pfad im Paket: C:/x.png"},
        {"absolute", {"/x.png"}, {}, "Unzulässiger Pfad im Paket: /x.png"},
        {"backslash absolute", {"\\x.png"}, {}, "Unzulässiger Pfad im Paket: \\x.png"},
        {"colon in a segment", {"a/b:c.png"}, {}, "Unzulässiger Pfad im Paket: a/b:c.png"},
        {"backslash parent", {"a\\..\\b.png"}, {}, "Unzulässiger Pfad im Paket: a\\..\\b.png"},
        // Control characters: NUL would cut the name short on disk, escapes
        // would reach file names and logs; the message writes them out.
        {"NUL", {std::string("replacements/ab") + '\0' + "cd.png"}, {}, "Unzulässiger Pfad im Paket: replacements/ab\\x00cd.png"},
        {"escape sequence", {"a\x1b]0;title\x07.png"}, {}, "Unzulässiger Pfad im Paket: a\\x1B]0;title\\x07.png"},
        {"C1 control in UTF-8", {"a\xc2\x9b" "2J.png"}, {}, "Unzulässiger Pfad im Paket: a\\u009B2J.png"},
        {"no names", {}, {}, kNoImages},
        {"only directories", {"a/", "b/c/"}, {}, kNoImages},
        {"replacement folder without images",
         {"P/replacements/readme.txt", "P/dumps/x.png", "P/config.yaml"}, {}, kNoImages},
    };
}

TEST(TexturePackPlan, Table) {
    for (const PlanCase& c : plan_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<PackCopy> copies{{"stale", "stale"}};
        std::string error = "untouched";
        const bool ok = texture_pack_plan(c.names, copies, error);
        EXPECT_EQ(ok, !c.expected.empty());
        ASSERT_EQ(copies.size(), c.expected.size());
        for (std::size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].source, c.expected[i].source);
            EXPECT_EQ(copies[i].target, c.expected[i].target);
        }
        EXPECT_EQ(error, ok ? "untouched" : c.error);
    }
}

}  // namespace
}  // namespace kvr
