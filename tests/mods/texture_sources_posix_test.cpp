// Packs that try to pull in, hang or blow up: a link to a file outside the
// pack, a FIFO where a file or the ZIP should be (also one swapped in after
// the walk), a ZIP whose entries share one deflate stream, and names with
// control characters. Each must end in a message, quickly, with the old pack
// as it was and nothing from outside in the game's folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "mods/texture_pack_import.h"
#include "platform/paths.h"
#include "support/zip_writer.h"
#include "texture_pack_fixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::GameWithPack;
using test::write_file;
using test::ZipWriter;
using Files = std::map<std::string, std::string>;

const char* const kSerial = "SLES-04417";

struct Outcome {
    bool finished = false;  // false: still waiting after the deadline
    bool ok = false;
    std::string error;
};

// Runs the import on a thread and waits for it with a deadline that only
// catches a hang; a hung import is let go by opening `fifo` for writing.
Outcome import_unless_it_hangs(const std::string& source, const GameWithPack& g, const std::string& fifo,
                               const TextureProgress& progress = {}) {
    auto run = std::async(std::launch::async, [&] {
        Outcome o;
        o.finished = true;
        // A progress callback here changes the source between two files:
        // one file at a time, so that there is a "between".
        TextureImportControl serial;
        serial.workers = 1;
        o.ok = texture_pack_import(source, g.game, kSerial, progress, o.error, nullptr, serial);
        return o;
    });
    if (run.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return run.get();
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    run.wait();
    return Outcome{};
}

TEST(TexturePackSources, LinksAreFollowedOnlyInsideThePack) {
    GameWithPack g;
    const std::string src = g.tmp / "src";
    write_file(src + "/replacements/a.png", "A");
    write_file(src + "/shared/real.png", "R");
    write_file(g.tmp / "outside/secret.png", "secret");
    fs::create_symlink("/etc/passwd", fs_path(src + "/replacements/passwd.png"));
    fs::create_symlink(fs_path(g.tmp / "outside/secret.png"), fs_path(src + "/replacements/secret.png"));
    fs::create_symlink("../../outside/secret.png", fs_path(src + "/replacements/relative.png"));
    fs::create_symlink("../shared/real.png", fs_path(src + "/replacements/inside.png"));
    fs::create_symlink("loop.png", fs_path(src + "/replacements/loop.png"));
    std::string error;
    ASSERT_TRUE(texture_pack_import(src, g.game, kSerial, {}, error)) << error;
    EXPECT_EQ(g.files(), (Files{{"dumps/dumped.png", "dump"},
                                {"notes.txt", "mine"},
                                {"replacements/a.png", "A"},
                                {"replacements/inside.png", "R"}}));
}

TEST(TexturePackSources, AFifoPickedAsTheZipFailsAtOnce) {
    GameWithPack g;
    const std::string fifo = g.tmp / "pack.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Outcome o = import_unless_it_hangs(fifo, g, fifo);
    ASSERT_TRUE(o.finished) << "the import waits on the FIFO";
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "ZIP-Datei lässt sich nicht öffnen: " + fifo + " (keine gewöhnliche Datei)");
    EXPECT_EQ(g.files(), test::old_pack_files());
}

// Between the walk that found b.png and its copy, something else takes its
// place. Neither a FIFO (which would block the open) nor a link to outside
// is read; the import stops and puts the old pack back.
TEST(TexturePackSources, SomethingSwappedInAfterTheWalkIsNotRead) {
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> swap;
    };
    const Row rows[] = {
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"a link to a file outside", [](const std::string& p) { fs::create_symlink("/etc/passwd", fs_path(p)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameWithPack g;
        const std::string src = g.tmp / "src";
        write_file(src + "/a.png", "A");
        write_file(src + "/b.png", "B");
        const std::string b = src + "/b.png";
        const Outcome o = import_unless_it_hangs(src, g, b, [&](std::uint64_t done, std::uint64_t) {
            if (done != 1) return;
            fs::remove(fs_path(b));
            row.swap(b);
        });
        ASSERT_TRUE(o.finished) << "the import waits on the swapped-in entry";
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, "Datei lässt sich nicht lesen: " + b + " (keine gewöhnliche Datei)");
        EXPECT_EQ(g.files(), test::old_pack_files());
        EXPECT_TRUE(g.clean());
        EXPECT_FALSE(texture_pack_unsettled(g.game, kSerial));
    }
}

// Four directory entries on one 16 MiB deflate stream: 16 KB that claim
// 64 MiB (the same with 65,534 entries claims terabytes). Refused while
// listing, before anything is written.
TEST(TexturePackSources, ZipEntriesSharingOneStreamAreRefused) {
    GameWithPack g;
    const std::string zeros(16u << 20, '\0');
    const std::string packed = test::zip_deflate_raw(zeros);
    ZipWriter zip;
    zip.add_deflated("replacements/a.png", zeros);
    for (const char* name : {"replacements/b.png", "replacements/c.png", "replacements/d.png"}) {
        test::ZipWriterEntry& e = zip.add_stored(name, "");
        e.method = 8;
        e.local_header_offset = 0;
        e.compressed_size = static_cast<std::uint32_t>(packed.size());
        e.uncompressed_size = static_cast<std::uint32_t>(zeros.size());
        e.crc = test::zip_reference_crc(zeros);
    }
    zip.write(g.tmp / "bomb.zip");
    EXPECT_LT(fs::file_size(fs_path(g.tmp / "bomb.zip")), 100000u);
    std::string error;
    EXPECT_FALSE(texture_pack_import(g.tmp / "bomb.zip", g.game, kSerial, {}, error));
    EXPECT_EQ(error,
              "Eintrag replacements/b.png: überschneidet sich mit Eintrag replacements/a.png, ZIP-Datei ist beschädigt.");
    EXPECT_EQ(g.files(), test::old_pack_files());
    EXPECT_TRUE(g.clean());
}

TEST(TexturePackSources, ControlCharactersInNamesAreRefused) {
    GameWithPack g;
    // In a ZIP: NUL would cut "ab\0cd.png" to "ab".
    ZipWriter zip;
    zip.add_stored("replacements/ok.png", "O");
    zip.add_stored(std::string("replacements/ab") + '\0' + "cd.png", "X");
    zip.write(g.tmp / "nul.zip");
    std::string error;
    EXPECT_FALSE(texture_pack_import(g.tmp / "nul.zip", g.game, kSerial, {}, error));
    EXPECT_EQ(error, "Eintrag replacements/ab\\x00cd.png: Name mit Steuerzeichen, nicht unterstützt.");
    // In a folder: an escape sequence in a file name.
    write_file(g.tmp / "src/replacements/ok.png", "O");
    write_file(g.tmp / "src/replacements/\x1b[2Jclear.png", "X");
    EXPECT_FALSE(texture_pack_import(g.tmp / "src", g.game, kSerial, {}, error));
    EXPECT_EQ(error, "Unzulässiger Pfad im Paket: replacements/\\x1B[2Jclear.png");
    EXPECT_EQ(g.files(), test::old_pack_files());
}

}  // namespace
}  // namespace kvr
