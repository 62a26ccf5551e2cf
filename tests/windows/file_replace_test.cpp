// The finished sibling replaces its target in one step on Windows too, where
// a plain rename onto an existing file is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_replace.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

using kvr::test::read_file;
using kvr::test::write_file;

TEST(WindowsFileReplace, ReplacesAnExistingTargetUnderNonAsciiNames) {
    kvr::test::TempDir t;
    const std::string target = t / "Einstellungen \xC3\xA4\xE2\x82\xAC.toml";  // "ä€"
    write_file(target, "alt");
    write_file(target + ".tmp", "neu");
    std::string text = "unber\xC3\xBChrt";
    ASSERT_TRUE(kvr::replace_file(target + ".tmp", target, text)) << text;
    EXPECT_EQ(read_file(target), "neu");
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(target + ".tmp"), ec));
    EXPECT_EQ(text, "unber\xC3\xBChrt");  // untouched on success
    // Into a target that does not exist yet.
    write_file(t / "b.part", "frisch");
    ASSERT_TRUE(kvr::replace_file(t / "b.part", t / "b", text)) << text;
    EXPECT_EQ(read_file(t / "b"), "frisch");
}

TEST(WindowsFileReplace, RefusalKeepsBothSidesAndSaysWhy) {
    kvr::test::TempDir t;
    write_file(t / "ordner/drin.txt", "bleibt");
    write_file(t / "neu.part", "neu");
    struct Case {
        std::string from, to;
    } cases[] = {
        {t / "neu.part", t / "ordner"},         // a folder is no file to replace
        {t / "fehlt.part", t / "ziel"},         // nothing to move
        {t / "neu.part", t / "gibt/es/nicht"},  // no such folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text;
        EXPECT_FALSE(kvr::replace_file(c.from, c.to, text));
        EXPECT_FALSE(text.empty());
    }
    EXPECT_EQ(read_file(t / "ordner/drin.txt"), "bleibt");
    EXPECT_EQ(read_file(t / "neu.part"), "neu");
}
