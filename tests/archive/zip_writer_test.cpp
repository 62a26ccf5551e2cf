#include "archive/zip_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string noise(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 99;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string repeated(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "kvr-collection: Assistent: Seite Bauen\n";
    s.resize(n);
    return s;
}

// What the writer makes must come back byte for byte through the project's
// own reader, whatever the content: compressible text (deflated), noise
// (kept stored because deflate would grow it), nothing at all, a folder
// entry and a name outside ASCII.
TEST(ZipWriter, ArchiveReadsBackThroughTheReader) {
    TempDir tmp;
    const std::vector<ZipWriteEntry> files = {
        {"setup.log", repeated(300000), true},
        {"noise.bin", noise(70000), true},
        {"leer.txt", "", true},
        {"ordner/", "", false},
        {"ordner/Grüße.txt", "äöü\n", false},
    };
    const std::string path = tmp / "out.zip";
    std::string error;
    ASSERT_TRUE(zip_write(path, files, error)) << error;
    EXPECT_FALSE(fs::exists(fs_path(path + ".tmp")));

    std::vector<ZipEntry> entries;
    ASSERT_TRUE(zip_list(path, entries, error)) << error;
    ASSERT_EQ(entries.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entries[i].name, files[i].name);
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(zip_read(path, entries[i], data, error)) << error;
        EXPECT_EQ(std::string(data.begin(), data.end()), files[i].data);
    }
    EXPECT_EQ(entries[0].method, 8u);
    EXPECT_LT(entries[0].compressed_size, 30000u);
    EXPECT_EQ(entries[1].method, 0u);  // incompressible: stored
    EXPECT_EQ(entries[4].flags & (1u << 11), 1u << 11);  // UTF-8 name
    EXPECT_EQ(entries[0].flags, 0u);
}

// A second, independent reader: the archive tool of the system lists the
// same names and extracts the same bytes.
TEST(ZipWriter, SystemArchiveToolReadsIt) {
    if (kIsWindows) GTEST_SKIP() << "bsdtar is a Linux tool here";
    TempDir tmp;
    const std::string log = repeated(100000);
    std::string error;
    ASSERT_TRUE(zip_write(tmp / "r.zip", {{"setup.log", log, true}, {"system.txt", "OS: Linux\n", false}}, error))
        << error;
    const auto list = test::run_process({"bsdtar", "-tf", tmp / "r.zip"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out, "setup.log\nsystem.txt\n");
    const auto cat = test::run_process({"bsdtar", "-xOf", tmp / "r.zip", "setup.log"});
    ASSERT_EQ(cat.exit_code, 0) << cat.err;
    EXPECT_EQ(cat.out, log);
}

TEST(ZipWriter, UnwritableTargetFailsAndLeavesNothing) {
    TempDir tmp;
    const std::string path = tmp / "fehlt/r.zip";  // the folder does not exist
    std::string error;
    EXPECT_FALSE(zip_write(path, {{"a.txt", "a", true}}, error));
    EXPECT_EQ(error.rfind("Datei lässt sich nicht schreiben: " + path, 0), 0u) << error;
    EXPECT_FALSE(fs::exists(fs_path(tmp / "fehlt")));
}

TEST(ZipWriter, ReplacesAnExistingFileWhole) {
    TempDir tmp;
    test::write_file(tmp / "r.zip", std::string(500000, 'x'));
    std::string error;
    ASSERT_TRUE(zip_write(tmp / "r.zip", {{"a.txt", "neu", true}}, error)) << error;
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(zip_list(tmp / "r.zip", entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_LT(fs::file_size(fs_path(tmp / "r.zip")), 200u);
}

}  // namespace
}  // namespace kvr
