// The two pure rules of texture packs: rewriting mods/state.toml and planning
// which files of a pack go where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/texture_pack_rules.h"
#include "texture_plan_cases.h"

namespace kvr {
namespace {

// The launcher's own entries, with line break `nl` and an optional version.
std::string own_entries(const std::string& nl, const std::string& version) {
    // The leading break makes the blank line between the launcher's entries and the text before
    // them, which already ends in its own break: "a = 1\n" is followed by an empty line and then
    // [[package]].
    std::string s = nl + "[[package]]" + nl + "id = \"psx.enhancement.hd-textures\"" + nl;
    if (!version.empty()) s += "version = \"" + version + "\"" + nl;
    s += nl + "[[feature]]" + nl + "package_id = \"psx.enhancement.hd-textures\"" + nl + "id = \"hd-textures\"" + nl +
         "enabled = true" + nl + "[feature.values]" + nl + "dump = \"false\"" + nl + "replacements = \"true\"" + nl;
    return s;
}

// One row of the table. The expected text is the whole output, compared byte for byte, so line
// breaks and blank lines count as much as the entries do.
struct StateCase {
    const char* what;
    std::string input;
    bool enable;
    std::string version;
    std::string expected;
};

// Input that is empty or holds just blank lines comes back starting with this line, even when
// disabling.
const std::string kFmt = "format_version = 2\n";

std::vector<StateCase> state_cases() {
    // A foreign block with a sub-table and then a plain table. It ends in a line break, so
    // own_entries can be appended to it directly.
    const std::string other_pkg =
        "[[package]]\nid = \"psx.widescreen\"\nversion = \"3\"\n[package.meta]\nauthor = \"x\"\n\n[video]\nscale = 4\n";
    // Both blocks carry a sub-table that own_entries never writes. Removal has to take it along
    // with its block, or [package.meta] would be left attached to whatever comes before it.
    const std::string ours_pkg = "[[package]]\nid = \"psx.enhancement.hd-textures\"\n[package.meta]\nnote = 1\n";
    const std::string ours_feat =
        "[[feature]]\npackage_id = \"psx.enhancement.hd-textures\"\nid = \"hd-textures\"\n[feature.values]\nx = 1\n";
    // Two rows need a second look. In the CRLF row the last old line enters with "\n" and leaves
    // with "\r\n": breaks between old lines stay, the final one is written anew. In the sub-table
    // row [feature.extra] follows [video] and so is not ours, while the comment after x = 1 still
    // belongs to our block, which ends only at [audio].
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
        // All rows fail at the same source line; the trace tells which one it was.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mod_state_set_hd_textures(c.input, c.enable, c.version), c.expected);
    }
}

TEST(ModState, EnableDisableRoundTripKeepsForeignText) {
    // This text has no entries of ours and ends in exactly one break, which is why disabling can
    // return it unchanged. Text ending in several blank lines would come back with one break. Its
    // [[package]] and [[feature]] blocks differ from ours by id alone.
    const std::string original =
        "format_version = 2\r\n\r\n[[package]]\r\nid = \"psx.widescreen\"\r\n[package.meta]\r\nk = 1\r\n\r\n"
        "[[feature]]\r\npackage_id = \"psx.widescreen\"\r\nid = \"wide\"\r\nenabled = true\r\n";
    const std::string on = mod_state_set_hd_textures(original, true, "2.1");
    EXPECT_EQ(on, original + own_entries("\r\n", "2.1"));
    // Our old entries are taken out and appended again. If their separating blank line stayed
    // behind, each call would add one more.
    EXPECT_EQ(mod_state_set_hd_textures(on, true, "2.1"), on);  // idempotent
    EXPECT_EQ(mod_state_set_hd_textures(on, false, "2.1"), original);
}

// --- plan -------------------------------------------------------------------

TEST(TexturePackPlan, Table) {
    for (const test::PlanCase& c : test::plan_cases()) {
        SCOPED_TRACE(c.what);
        // The list starts with a stale entry, so a plan that appends instead of replacing fails
        // the size check, and so does a refusal that leaves the list as it was.
        std::vector<PackCopy> copies{{"stale", "stale"}};
        // Success must not write to the error text; the last check of the loop relies on this
        // start value.
        std::string error = "untouched";
        const bool ok = texture_pack_plan(c.names, copies, error);
        // An empty expected list stands for a refusal, so a row cannot describe a plan that
        // succeeds with no files.
        EXPECT_EQ(ok, !c.expected.empty());
        // Fatal, because the loop below indexes both lists by the same i. The order of the copies
        // is part of the expectation.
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
