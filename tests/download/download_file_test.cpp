// download_file with local "file://" sources and its scheme dispatch. These
// share the part-file handling with HTTP downloads, so the staging rules
// (stale part files, missing folders) are checked here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download_checks.h"
#include "download/setup_download.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using kvr::test::exists;
using kvr::test::expect_destination;
using kvr::test::read_file;
using kvr::test::TempDir;
using kvr::test::write_file;

namespace {

// Runs the body with the process's working folder set to `dir`.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(kvr::fs_path(dir)); }
    ~InFolder() {
        std::error_code ec;
        fs::current_path(saved_, ec);
    }

private:
    fs::path saved_;
};

TEST(DownloadFile, UnknownSchemesAreRefusedWithoutTouchingTheDestination) {
    TempDir dir;
    for (const std::string url : {"FILE:///tmp/x", "Https://example.invalid/x", "ftp://h/x", "", "/tmp/x",
                                  "file:/tmp/x"}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(kvr::download_file(url, dir / "dest", {}, error));
        EXPECT_EQ(error, "Download nur unter Windows: " + url);
        EXPECT_FALSE(exists(dir / "dest"));
        EXPECT_FALSE(exists(dir / "dest.part"));
    }
}

// How the text after "file://" becomes a path: escapes, incomplete escapes,
// "+" and the slash before a drive letter.
TEST(DownloadFile, FileUrlsAreDecodedToTheSourcePath) {
    TempDir dir;
    InFolder here(dir.path());  // "C:/..." is a relative folder name on POSIX
    struct Case {
        std::string url;     // relative to the folder
        std::string source;  // file that must be read
    };
    const Case cases[] = {
        {"file://" + dir.path() + "/a%20b.zip", dir / "a b.zip"},
        {"file://" + dir.path() + "/%41%62c", dir / "Abc"},
        {"file://" + dir.path() + "/a%2", dir / "a%2"},
        {"file://" + dir.path() + "/x%zz%", dir / "x%zz%"},
        {"file://" + dir.path() + "/p+q", dir / "p+q"},
        {"file:///C:/Temp/a%20b.zip", "C:/Temp/a b.zip"},
        {"file://rel%2Fname", "rel/name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string content = "content of " + c.source;
        write_file(c.source, content);
        const std::string dest = dir / ("out/" + std::to_string(n++));
        std::string error;
        ASSERT_TRUE(kvr::download_file(c.url, dest, {}, error)) << error;
        EXPECT_EQ(read_file(dest), content);
        EXPECT_FALSE(exists(dest + ".part"));
    }
    std::error_code ec;
    fs::remove(kvr::fs_path("C:/Temp/a b.zip"), ec);  // absolute on Windows, inside `dir` elsewhere
}

TEST(DownloadFile, CopyReportsProgressAgainstTheFileSize) {
    TempDir dir;
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    write_file(dir / "big.bin", big);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::string error;
    ASSERT_TRUE(kvr::download_file("file://" + dir / "big.bin", dir / "copy.bin",
                                   [&](std::uint64_t d, std::uint64_t t) {
                                       reports.emplace_back(d, t);
                                       return true;
                                   },
                                   error))
        << error;
    EXPECT_EQ(read_file(dir / "copy.bin"), big);
    ASSERT_EQ(reports.size(), 4u);  // 3 full pieces of 64 KiB and the rest
    EXPECT_EQ(reports.front(), (std::pair<std::uint64_t, std::uint64_t>{65536, big.size()}));
    EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{big.size(), big.size()}));
}

TEST(DownloadFile, EmptySourceGivesEmptyDestination) {
    TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "dest", "older and longer");
    std::string error;
    ASSERT_TRUE(kvr::download_file("file://" + dir / "empty", dir / "dest", {}, error)) << error;
    EXPECT_TRUE(exists(dir / "dest"));
    EXPECT_EQ(read_file(dir / "dest"), "");
}

TEST(DownloadFile, StalePartFileIsOverwrittenAndFoldersAreCreated) {
    TempDir dir;
    write_file(dir / "src.zip", "fresh");
    const std::string dest = dir / "new/deeper/python-embed.zip";
    write_file(dest + ".part", std::string(100000, 'S'));  // left by a crash, longer than the new file
    std::string error;
    ASSERT_TRUE(kvr::download_file("file://" + dir / "src.zip", dest, {}, error)) << error;
    EXPECT_EQ(read_file(dest), "fresh");
    EXPECT_FALSE(exists(dest + ".part"));

    const std::string fresh_folder = dir / "a/b/c/f.zip";
    ASSERT_TRUE(kvr::download_file("file://" + dir / "src.zip", fresh_folder, {}, error)) << error;
    EXPECT_EQ(read_file(fresh_folder), "fresh");
}

TEST(DownloadFile, CancelKeepsAnOlderDestination) {
    TempDir dir;
    write_file(dir / "src.bin", std::string(300000, 'n'));
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "into nothing");
        const std::string dest = dir / (older ? "o/dest" : "n/dest");
        if (older) write_file(dest, "older");
        int calls = 0;
        std::string error;
        EXPECT_FALSE(kvr::download_file("file://" + dir / "src.bin", dest,
                                        [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }, error));
        EXPECT_EQ(error, "abgebrochen");
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(exists(dest + ".part"));
        expect_destination(dest, older);
    }
}

TEST(DownloadFile, LocalFailures) {
    TempDir dir;
    write_file(dir / "src", "data");
    write_file(dir / "plainfile", "x");
    write_file(dir / "folder/inside", "keep me");
    struct Case {
        std::string url;
        std::string dest;
        std::string message;  // exact, or a prefix when it ends in ": "
    };
    std::vector<Case> cases = {
        {"file://" + dir / "nope.zip", dir / "d1", "Datei nicht gefunden: " + dir / "nope.zip"},
        {"file://" + dir / "no%20pe.zip", dir / "d1", "Datei nicht gefunden: " + dir / "no pe.zip"},
        {"file://" + dir / "folder", dir / "d1", "Datei nicht gefunden: " + dir / "folder"},
        {"file://" + dir / "src", dir / "plainfile/below", "Datei lässt sich nicht anlegen: " + dir / "plainfile/below"},
        {"file://" + dir / "src", dir / "folder", "Umbenennen fehlgeschlagen: "},
    };
    // procfs reports size 0 for its files and a read at offset 0 of a
    // process's memory fails: a real read error in the middle of a copy.
    if (exists("/proc/self/mem")) {
        cases.push_back({"file:///proc/self/mem", dir / "d2", "Lesen fehlgeschlagen: /proc/self/mem"});
    }
    // A part file that is a link to /dev/full takes the open but refuses the
    // bytes: a large copy fails while writing, a small one only when the
    // buffered bytes are flushed at the commit.
    if (exists("/dev/full")) {
        write_file(dir / "large", std::string(300000, 'L'));
        std::error_code ec;
        fs::create_symlink("/dev/full", kvr::fs_path(dir / "full1.part"), ec);
        fs::create_symlink("/dev/full", kvr::fs_path(dir / "full2.part"), ec);
        ASSERT_FALSE(ec) << ec.message();
        cases.push_back({"file://" + dir / "large", dir / "full1", "Schreiben fehlgeschlagen: " + dir / "full1"});
        cases.push_back({"file://" + dir / "src", dir / "full2", "Schreiben fehlgeschlagen: " + dir / "full2.part"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " -> " + c.dest);
        std::string error;
        EXPECT_FALSE(kvr::download_file(c.url, c.dest, {}, error));
        if (c.message.ends_with(": ")) {
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
            EXPECT_GT(error.size(), c.message.size());
        } else {
            EXPECT_EQ(error, c.message);
        }
        EXPECT_FALSE(exists(c.dest + ".part"));
    }
    EXPECT_FALSE(exists(dir / "d1"));
    EXPECT_FALSE(exists(dir / "d2"));
    EXPECT_FALSE(exists(dir / "full1"));
    EXPECT_FALSE(exists(dir / "full2"));
    EXPECT_EQ(read_file(dir / "plainfile"), "x");
    EXPECT_EQ(read_file(dir / "folder/inside"), "keep me");
}

}  // namespace
