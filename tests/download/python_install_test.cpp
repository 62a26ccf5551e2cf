// Python provisioning: the download URL, presence, and the installation of an
// archive built by the test, with its swap and every way it may refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "download_checks.h"
#include "archive/zip_reader.h"
#include "download/setup_download.h"
#include "download/setup_python.h"
#include "download/sha256.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using kvr::test::exists;
using kvr::test::read_file;
using kvr::test::TempDir;
using kvr::test::write_file;
using kvr::test::ZipWriter;

namespace {

// A null value removes the variable. On Windows an empty value passed to _putenv_s removes it as
// well, so null and empty mean the same there.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Restores the override variable after a test that sets it.
class OverrideGuard {
public:
    // The value is copied because the pointer from getenv may become invalid once the variable is
    // set again. had_ keeps "not set" apart from "set to an empty text", which saved_ alone could
    // not tell.
    OverrideGuard() {
        const char* v = std::getenv(kvr::kPythonUrlOverrideVar);
        had_ = v != nullptr;
        if (had_) saved_ = v;
    }
    // Runs on every way out of a test, a failed ASSERT included, so an override cannot leak into
    // the tests that follow.
    ~OverrideGuard() { set_env(kvr::kPythonUrlOverrideVar, had_ ? saved_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::string saved_;
};

TEST(PythonSettings, DownloadUrlAndOverride) {
    OverrideGuard guard;
    // rfind with position 0 can match only at the start, so it serves as a prefix test and returns
    // 0 on success.
    EXPECT_EQ(std::string(kvr::kPythonUrl).rfind("https://", 0), 0u);
    EXPECT_TRUE(std::string(kvr::kPythonUrl).ends_with("/ftp/python/3.13.11/python-3.13.11-embed-amd64.zip"));
    const std::string digest = kvr::kPythonSha256;
    EXPECT_EQ(digest.size(), 64u);
    // Lowercase matters if digests are compared as text: the same value in capitals would then
    // count as a mismatch.
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);

    set_env(kvr::kPythonUrlOverrideVar, nullptr);
    EXPECT_EQ(kvr::python_download_url(), kvr::kPythonUrl);
    set_env(kvr::kPythonUrlOverrideVar, "");
    EXPECT_EQ(kvr::python_download_url(), kvr::kPythonUrl);
    set_env(kvr::kPythonUrlOverrideVar, "file:///C:/mirror/python.zip");
    EXPECT_EQ(kvr::python_download_url(), "file:///C:/mirror/python.zip");
}

TEST(PythonSettings, PresentOnlyForARegularFile) {
    TempDir dir;
    EXPECT_FALSE(kvr::python_present(dir / "none"));
    // Makes python.exe a folder by placing a file below it, so a check for mere existence would
    // wrongly accept it.
    write_file(dir / "folder/.tools/python/python.exe/inside", "x");
    EXPECT_FALSE(kvr::python_present(dir / "folder"));
    write_file(dir / "file/.tools/python/python.exe", "x");
    EXPECT_TRUE(kvr::python_present(dir / "file"));
    write_file(dir / "plain", "x");
    EXPECT_FALSE(kvr::python_present(dir / "plain"));  // the root itself is a file
}

// An installation at root/.tools/python and archives to install over it.
class PythonInstall : public ::testing::Test {
protected:
    // Gives each test a fresh old installation. python.exe exists in both the old and the new
    // version, only-old.txt in the old one alone, which lets a test tell a full replacement from
    // files copied over the top.
    void SetUp() override {
        root = dir / "project";
        target = root + "/.tools/python";
        write_file(target + "/python.exe", "old interpreter");
        write_file(target + "/only-old.txt", "old");
    }

    // An archive the installer must accept. Tests copy it and add one bad entry, so a refusal can
    // come only from that entry.
    static ZipWriter good_zip() {
        ZipWriter zip;
        zip.add_stored("python.exe", "new interpreter");
        // Must be missing after the installation, while sub/x._pth.txt below must survive: the
        // name has to end in "._pth", containing it is not enough.
        zip.add_stored("python313._pth", "python313.zip\n.\n");
        zip.add_directory("Lib");
        // The only compressed entry; the other files are stored, so this one alone takes the
        // installer through decompression.
        zip.add_deflated("Lib/os.py", std::string(70000, 'o'));
        zip.add_stored("./DLLs//_ssl.pyd", "ssl");  // "." and empty components are fine
        zip.add_stored("sub/x._pth.txt", "not a path file");
        return zip;
    }

    // Writes the archive and returns its digest.
    std::string write_zip(const ZipWriter& zip, const std::string& name = "python.zip") {
        // Remembered in the fixture, because the tests hand this path to the installer after the
        // call. A later call replaces it.
        archive = dir / name;
        zip.write(archive);
        return kvr::sha256_file(archive);
    }

    // Checks both files by content, since a half-finished swap could leave the right names with
    // new contents. It also requires both side folders to be gone.
    void expect_old_installation() {
        EXPECT_EQ(read_file(target + "/python.exe"), "old interpreter");
        EXPECT_EQ(read_file(target + "/only-old.txt"), "old");
        expect_no_staging();
    }

    // The installer unpacks into ".new" beside the target and moves the previous installation to
    // ".old"; neither may remain once it has returned.
    void expect_no_staging() {
        EXPECT_FALSE(exists(target + ".new"));
        EXPECT_FALSE(exists(target + ".old"));
    }

    TempDir dir;
    std::string root;
    std::string target;
    std::string archive;
};

TEST_F(PythonInstall, ReplacesTheInstallationAsAWhole) {
    const std::string digest = write_zip(good_zip());
    // Filled beforehand to show that a successful call does not write to the error text.
    std::string error = "untouched";
    ASSERT_TRUE(kvr::install_python_zip(archive, digest, target, error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(read_file(target + "/python.exe"), "new interpreter");
    EXPECT_EQ(read_file(target + "/Lib/os.py"), std::string(70000, 'o'));
    EXPECT_EQ(read_file(target + "/DLLs/_ssl.pyd"), "ssl");
    EXPECT_EQ(read_file(target + "/sub/x._pth.txt"), "not a path file");
    EXPECT_FALSE(exists(target + "/python313._pth"));
    // Would still exist if the new files had merely been unpacked over the old folder.
    EXPECT_FALSE(exists(target + "/only-old.txt"));
    EXPECT_TRUE(kvr::python_present(root));
    expect_no_staging();
}

TEST_F(PythonInstall, InstallsWhereNothingWasAndClearsLeftovers) {
    const std::string digest = write_zip(good_zip());
    const std::string fresh = dir / "fresh/.tools/python";
    // A leftover staging folder must be emptied before unpacking; otherwise junk would move into
    // place along with the new files.
    write_file(fresh + ".new/junk", "from a crash");
    std::string error;
    ASSERT_TRUE(kvr::install_python_zip(archive, digest, fresh, error)) << error;
    EXPECT_EQ(read_file(fresh + "/python.exe"), "new interpreter");
    EXPECT_FALSE(exists(fresh + "/junk"));
    EXPECT_FALSE(exists(fresh + ".new"));
    EXPECT_FALSE(exists(fresh + ".old"));
}

// Every refusal keeps the old installation and leaves no staging folder.
TEST_F(PythonInstall, RefusalsKeepTheOldInstallation) {
    struct Case {
        std::string what;
        ZipWriter zip;
        bool wrong_digest = false;
        std::string message;  // exact, or a prefix when it ends in ": "
    };
    std::vector<Case> cases;
    cases.push_back({"digest differs", good_zip(), true, "Prüfsumme passt nicht (Download beschädigt)"});
    // Covers climbing out of the folder, a drive letter, a backslash and an absolute path.
    // "Lib/.." does not leave the target, yet it is refused too, so ".." is rejected wherever it
    // stands and not only when the resolved path escapes.
    for (const char* bad : {"../evil.txt", "C:/x", "a\\b", "/abs", "", "Lib/../../evil.txt", "Lib/.."}) {
        ZipWriter zip = good_zip();
        zip.add_stored(bad, "evil");
        cases.push_back({std::string("bad name ") + bad, zip, false,
                         std::string("Ungültiger Name im Python-Paket: ") + bad});
    }
    {
        ZipWriter zip = good_zip();
        // Overwrites only the recorded checksum and leaves the payload alone. The archive digest
        // is computed afterwards and therefore matches, so the entry's own CRC is the check that
        // has to fail.
        zip.add_stored("Lib/broken.py", "payload").crc = 0x12345678;
        cases.push_back({"entry fails its CRC", zip, false, "Eintrag Lib/broken.py"});
    }
    {
        ZipWriter zip = good_zip();
        // Once x is a file, no folder x can be made for x/y. The expected message names the path
        // in the staging folder, which shows that the target was not being written to.
        zip.add_stored("x", "a file");
        zip.add_stored("x/y", "below a file");
        cases.push_back({"write fails", zip, false, "Schreiben fehlgeschlagen: " + target + ".new/x/y"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string digest = write_zip(c.zip);
        // Swaps one digit for a different one that is still lowercase hex, so the digest stays
        // well-formed and only its value is wrong.
        if (c.wrong_digest) digest[10] = digest[10] == 'a' ? 'b' : 'a';
        std::string error;
        EXPECT_FALSE(kvr::install_python_zip(archive, digest, target, error));
        // A CRC failure is compared by its beginning alone, because the text after the entry name
        // comes from further down.
        if (c.message.ends_with(": ") || c.message.starts_with("Eintrag ")) {
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        expect_old_installation();
        EXPECT_FALSE(exists(root + "/evil.txt"));
        EXPECT_FALSE(exists(dir / "evil.txt"));
    }
}

TEST_F(PythonInstall, UnreadableOrInvalidArchives) {
    std::string error;
    // Passes the digest of zero bytes on purpose: if a missing file were hashed like an empty one,
    // the check would succeed and the error would be a different one.
    EXPECT_FALSE(kvr::install_python_zip(dir / "missing.zip", kvr::sha256_hex("", 0), target, error));
    EXPECT_EQ(error, "Prüfsumme passt nicht (Download beschädigt)");
    expect_old_installation();

    // Not a ZIP at all, but with the right digest: the reader's own text.
    write_file(dir / "junk.zip", std::string(1000, 'j'));
    std::string reader_error;
    std::vector<kvr::ZipEntry> entries;
    // Runs the ZIP reader directly to learn its message, so the test need not repeat the wording
    // and still proves that the installer passes it on unchanged.
    ASSERT_FALSE(kvr::zip_list(dir / "junk.zip", entries, reader_error));
    EXPECT_FALSE(kvr::install_python_zip(dir / "junk.zip", kvr::sha256_file(dir / "junk.zip"), target, error));
    EXPECT_EQ(error, reader_error);
    expect_old_installation();
}

TEST_F(PythonInstall, StagingFolderThatCannotBeCreated) {
    // A name of 252 bytes is fine, with ".new" it exceeds the usual limit of 255.
    const std::string long_target = dir / std::string(252, 'p');
    write_file(long_target + "/python.exe", "old interpreter");
    const std::string digest = write_zip(good_zip());
    std::string error;
    EXPECT_FALSE(kvr::install_python_zip(archive, digest, long_target, error));
    EXPECT_EQ(error, "Ordner lässt sich nicht anlegen: " + long_target + ".new");
    EXPECT_EQ(read_file(long_target + "/python.exe"), "old interpreter");
}

TEST_F(PythonInstall, OldCopyLeftByACrashedSwapIsRecovered) {
    // The previous swap got as far as moving the old copy aside.
    fs::rename(kvr::fs_path(target), kvr::fs_path(target + ".old"));
    ZipWriter zip = good_zip();
    // This archive is refused, so the call must move the ".old" copy back under the target name
    // even though it installs nothing.
    zip.add_stored("bad.py", "x").crc = 1;
    std::string digest = write_zip(zip);
    std::string error;
    EXPECT_FALSE(kvr::install_python_zip(archive, digest, target, error));
    expect_old_installation();

    // Sets up the same crashed state again, this time with a good archive: the swap must succeed
    // and the ".old" folder must go too.
    fs::rename(kvr::fs_path(target), kvr::fs_path(target + ".old"));
    digest = write_zip(good_zip());
    ASSERT_TRUE(kvr::install_python_zip(archive, digest, target, error)) << error;
    EXPECT_EQ(read_file(target + "/python.exe"), "new interpreter");
    expect_no_staging();
}

#ifndef _WIN32
TEST_F(PythonInstall, OldInstallationThatCannotBeMovedAside) {
    // An immutable folder cannot be renamed, not even by root.
    const std::string quoted = "'" + target + "'";
    // Setting the flag needs privileges and a file system that supports it, so failure skips the
    // test. The quotes keep a path with spaces as one shell argument.
    if (std::system(("chattr +i " + quoted + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +i is not available here";
    }
    const std::string digest = write_zip(good_zip());
    std::string error;
    // The result is stored instead of asserted at once, because the flag must come off first; a
    // failed ASSERT would leave a folder that cannot be deleted.
    const bool ok = kvr::install_python_zip(archive, digest, target, error);
    std::system(("chattr -i " + quoted).c_str());
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind("Altes Python lässt sich nicht ersetzen: ", 0), 0u) << error;
    // Requires some text after the prefix, so the reason for the failed move reaches the user.
    EXPECT_GT(error.size(), std::string("Altes Python lässt sich nicht ersetzen: ").size());
    expect_old_installation();
}
#endif

// fetch_python through the override variable, on the background worker as
// the wizard runs it. A locally built archive cannot match the official
// digest, so the check must refuse it and clean up after itself.
TEST_F(PythonInstall, FetchThroughTheOverrideChecksTheOfficialDigest) {
    OverrideGuard guard;
    write_zip(good_zip(), "mirror/python-3.13.11-embed-amd64.zip");
    set_env(kvr::kPythonUrlOverrideVar, ("file://" + archive).c_str());
    kvr::BackgroundFetch fetch(&kvr::fetch_python);
    fetch.start(root);
    bool finished = false;
    // Sleeps 1 ms between polls and gives up after 10,000 of them, so a hung worker fails the test
    // instead of blocking it. The assignment inside the condition keeps the last poll result for
    // the assertion below.
    for (int i = 0; i < 10000 && !(finished = fetch.poll()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(finished);
    EXPECT_FALSE(fetch.ok);
    EXPECT_FALSE(fetch.cancelled);
    EXPECT_EQ(fetch.error, "Prüfsumme passt nicht (Download beschädigt)");
    // Bytes were copied before the refusal, so the error comes from checking the finished file and
    // not from a failed start.
    EXPECT_GT(fetch.received, 0u);
    expect_old_installation();
    EXPECT_FALSE(exists(root + "/.tools/download"));
    EXPECT_TRUE(exists(archive));  // the source of a local copy stays
}

TEST_F(PythonInstall, FetchFromAFileUrlWithItsDigest) {
    const std::string digest = write_zip(good_zip(), "a dir/python.zip");
    std::string error;
    ASSERT_TRUE(kvr::fetch_python_from(root, "file://" + dir / "a%20dir/python.zip", digest, {}, error)) << error;
    EXPECT_EQ(read_file(target + "/python.exe"), "new interpreter");
    EXPECT_FALSE(exists(target + "/only-old.txt"));
    EXPECT_FALSE(exists(root + "/.tools/download"));
    expect_no_staging();

    // A missing source: the download's own text, nothing left behind.
    EXPECT_FALSE(kvr::fetch_python_from(root, "file://" + dir / "gone.zip", digest, {}, error));
    EXPECT_EQ(error, "Datei nicht gefunden: " + dir / "gone.zip");
    // The installation made in the first half stays when the second fetch fails.
    EXPECT_EQ(read_file(target + "/python.exe"), "new interpreter");
    EXPECT_FALSE(exists(root + "/.tools/download"));
}

}  // namespace
