/*
 * Checks listing, reading, streaming and extracting of ZIP archives against archives that
 * ZipWriter builds, with header fields that can be made to contradict the data. The usual path is
 * to write an archive into a TempDir, list it, then read the listed entries and compare bytes or
 * exact error texts with what the writer was given. Many tests run over a table of cases in which
 * a null error stands for success. Messages about one entry begin with "Eintrag <name>: ", those
 * about the whole archive do not.
 */
#include "archive/zip_reader.h"
#include "archive/zip_extract.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kvr {
namespace {

using test::TempDir;
using test::ZipWriter;
using test::ZipWriterEntry;

// This one is a prefix: the tests append the path and the reason in brackets. The two below are
// complete messages, and kDamaged also follows "Eintrag <name>: " when reading fails.
const char* const kNotOpened = "ZIP-Datei lässt sich nicht öffnen: ";
const char* const kNotZip = "Keine gültige ZIP-Datei.";
const char* const kDamaged = "ZIP-Datei ist beschädigt.";

// The same n and seed give the same bytes on each call, so a test can rebuild its content instead
// of storing it. The loop may overshoot n by part of a word, which the resize cuts off.
std::string text(std::size_t n, unsigned seed) {
    std::string s;
    s.reserve(n);
    std::uint32_t x = seed;
    while (s.size() < n) {
        // Unsigned arithmetic wraps at 2^32 by definition, which the generator relies on.
        x = x * 1103515245u + 12345u;
        // Mostly words so that deflate has something to do, some noise.
        static const char* const kWords[] = {"kalvaro ", "textur ", "pack ", "\x01\xff", "ebene "};
        // The low bits of a generator of this kind repeat after a few steps, so the word is chosen
        // from bits 16 and up.
        s += kWords[(x >> 16) % 5];
    }
    s.resize(n);
    return s;
}

std::string as_string(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct ReadResult {
    bool ok = false;
    std::string data;
    std::string error;
};

// Starts from an empty buffer and an empty error each time, so nothing carries over between
// entries. data is copied even after a failure; callers look at ok first.
ReadResult read_entry(const std::string& path, const ZipEntry& e) {
    ReadResult r;
    std::vector<std::uint8_t> data;
    r.ok = zip_read(path, e, data, r.error);
    r.data = as_string(data);
    return r;
}

// A valid archive with the kinds of entries real packs and the Python
// archive contain, plus names a caller must be shown unchanged.
ZipWriter mixed_archive() {
    ZipWriter zip;
    // With bytes in front of the archive the first entry does not start at offset 0, which the
    // offset check in the listing test depends on.
    zip.prefix = "stub before the archive";
    zip.add_stored("readme.txt", "hallo");
    zip.add_deflated("textures/0001.png", text(70000, 1));
    zip.add_directory("textures/sub");
    zip.add_deflated("empty-deflated.bin", "");
    zip.add_stored("ümlaut ß.txt", "utf-8 name");
    ZipWriterEntry& far = zip.add_deflated("local-extra-longer.bin", text(5000, 2));
    // The local extra field is 300 bytes and the central one 2. A reader that took the central
    // length to find the data would start 298 bytes too early, so the lengths must come from the
    // local header.
    far.local_extra = std::string(300, 'x');
    far.central_extra = "ab";
    far.comment = "entry comment";
    // Names that point out of a folder, or look absolute, are listed as they stand; judging them
    // is left to whoever turns them into paths.
    zip.add_stored("../escape.txt", "1");
    zip.add_stored("back\\slash.txt", "2");
    zip.add_stored("C:drive.txt", "3");
    zip.add_stored("/absolute.txt", "4");
    zip.comment = "archive comment";
    return zip;
}

TEST(ZipReader, ListsAndReadsEveryEntryOfAValidArchive) {
    TempDir dir;
    const std::string path = dir / "pack.zip";
    const ZipWriter zip = mixed_archive();
    zip.write(path);

    // The list starts with a stray entry, so a zip_list that appended instead of replacing would
    // fail the count below by one.
    std::vector<ZipEntry> entries{ZipEntry{"left over", 0, 0, 0, 0, 0, 0}};
    // Success must leave the caller's error string alone, which an empty string could not show.
    std::string error = "untouched";
    ASSERT_TRUE(zip_list(path, entries, error)) << error;
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(entries.size(), zip.entries.size());

    const std::string bytes = zip.bytes();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipWriterEntry& want = zip.entries[i];
        const ZipEntry& got = entries[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);  // raw bytes, "/" of directories kept, nothing cleaned
        // In ZIP, method 8 is deflate and 0 is stored.
        EXPECT_EQ(got.method, want.deflate ? 8u : 0u);
        EXPECT_EQ(got.flags, 0u);
        EXPECT_EQ(got.crc32, test::zip_reference_crc(want.data));
        EXPECT_EQ(got.uncompressed_size, want.data.size());
        // A stored entry has the same size packed and unpacked; for a deflated one the packed size
        // depends on the compressor and is not compared here.
        if (!want.deflate) {
            EXPECT_EQ(got.compressed_size, want.data.size());
        }
        // The offset points at this entry's local header in the file.
        ASSERT_LT(got.local_header_offset + 4, bytes.size());
        EXPECT_EQ(bytes.compare(got.local_header_offset, 4, "PK\x03\x04"), 0);

        EXPECT_TRUE(zip_entry_supported(got, error));
        const ReadResult r = read_entry(path, got);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.data, want.data);
    }
    // The entry was added as "textures/sub"; ZIP marks a folder by the trailing slash. It holds no
    // bytes, and the CRC-32 of nothing is 0.
    EXPECT_EQ(entries[2].name, "textures/sub/");
    EXPECT_EQ(entries[2].uncompressed_size, 0u);
    EXPECT_EQ(entries[2].crc32, 0u);
}

// One archive and what zip_list should make of it; the count in entries is compared only where
// error is null.
struct ListCase {
    const char* what;
    std::function<std::string()> bytes;  // archive content; the file is written unless `missing`
    const char* error;                   // nullptr: listing succeeds
    std::size_t entries = 0;             // expected count on success
};

// Builds a small archive with one stored and one deflated entry. The change runs before the bytes
// are produced, so it can overwrite counts, sizes and offsets that would otherwise be right.
std::string with(const std::function<void(ZipWriter&)>& change) {
    ZipWriter zip;
    zip.add_stored("a.txt", "alpha");
    zip.add_deflated("b.txt", text(3000, 7));
    change(zip);
    return zip.bytes();
}

// The end record has 22 bytes and a 16-bit comment length, so it can start at most 22 + 65,535 =
// 65,557 bytes before the end of the file. The cases sit on both sides of that limit: 65,535
// trailing bytes are accepted, 65,536 are not. Where two signatures lie in range, the one nearer
// the end counts, so the empty archive inside the comment yields 0 entries.
TEST(ZipReader, ListingOutcomes) {
    // A count that is too low is taken at its word and lists that many entries, while one that is
    // too high is damage. In the case with 46 + 3, the fixed part of a directory entry takes 46
    // bytes and leaves 3 for the five letters of "a.txt", so the name runs out of the directory.
    const std::vector<ListCase> cases = {
        {"21 bytes", [] { return std::string(21, '\0'); }, kNotZip},
        {"empty archive of exactly 22 bytes", [] { return test::zip_end_record(0, 0, 0); }, nullptr, 0},
        {"no end record", [] { return std::string(4000, 'z'); }, kNotZip},
        {"comment of 65,535 bytes", [] { return with([](ZipWriter& z) { z.comment = std::string(65535, 'c'); }); },
         nullptr, 2},
        {"end record exactly 65,557 bytes from the end",
         [] { return with([](ZipWriter& z) { z.comment_length = 0; z.comment = std::string(65535, 'c'); }); },
         nullptr, 2},
        {"end record one byte further away",
         [] { return with([](ZipWriter& z) { z.comment_length = 0; z.comment = std::string(65536, 'c'); }); },
         kNotZip},
        {"signature inside the comment: the last one counts",
         [] { return with([](ZipWriter& z) { z.comment = "x" + test::zip_end_record(0, 0, 0) + "y"; }); },
         nullptr, 0},
        // Markers without the ZIP64 records they stand for.
        {"count marker", [] { return with([](ZipWriter& z) { z.entry_count = 0xFFFF; }); }, kDamaged},
        {"directory size marker", [] { return with([](ZipWriter& z) { z.directory_size = 0xFFFFFFFF; }); },
         kDamaged},
        {"directory offset marker", [] { return with([](ZipWriter& z) { z.directory_offset = 0xFFFFFFFF; }); },
         kDamaged},
        {"entry compressed size marker",
         [] { return with([](ZipWriter& z) { z.entries[1].compressed_size = 0xFFFFFFFF; }); }, kDamaged},
        {"entry uncompressed size marker",
         [] { return with([](ZipWriter& z) { z.entries[0].uncompressed_size = 0xFFFFFFFF; }); }, kDamaged},
        {"entry offset marker",
         [] { return with([](ZipWriter& z) { z.entries[1].local_header_offset = 0xFFFFFFFF; }); }, kDamaged},
        {"directory beyond the end of the file",
         [] { return with([](ZipWriter& z) { z.directory_offset = 0x00FFFFFF; }); }, kDamaged},
        {"directory size beyond the end of the file",
         [] { return with([](ZipWriter& z) { z.directory_size = 0x7FFFFFFF; }); }, kDamaged},
        {"more entries counted than present",
         [] { return with([](ZipWriter& z) { z.entry_count = 3; }); }, kDamaged},
        {"directory offset at a local header",
         [] { return with([](ZipWriter& z) { z.directory_offset = 0; }); }, kDamaged},
        {"name running past the directory",
         [] { return with([](ZipWriter& z) { z.entry_count = 1; z.directory_size = 46 + 3; }); }, kDamaged},
        {"count 0 with a directory present", [] { return with([](ZipWriter& z) { z.entry_count = 0; }); }, nullptr, 0},
        {"fewer entries counted than present", [] { return with([](ZipWriter& z) { z.entry_count = 1; }); },
         nullptr, 1},
        {"bytes left over in the directory", [] { return with([](ZipWriter& z) { z.directory_tail = "junk"; }); },
         nullptr, 2},
    };
    TempDir dir;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so none depends on what an earlier one left.
        const std::string path = dir / "case.zip";
        test::write_file(path, c.bytes());
        std::vector<ZipEntry> entries;
        std::string error;
        const bool ok = zip_list(path, entries, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(entries.size(), c.entries);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ZipReader, ListingAnArchiveThatCannotBeOpened) {
    TempDir dir;
    // A plain file standing where a folder is needed makes "plain/inner.zip" fail on its path.
    // POSIX systems tell this apart from a missing file, Windows does not, hence the two expected
    // texts.
    test::write_file(dir / "plain", "not a folder");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "missing.zip", "nicht vorhanden"},
#ifdef _WIN32
        {dir / "plain/inner.zip", "nicht vorhanden"},  // Windows: "path not found"
#else
        {dir / "plain/inner.zip", "ein Teil des Pfads ist kein Ordner"},
#endif
        {dir.path(), "keine gewöhnliche Datei"},
    };
    for (const auto& c : cases) {
        // Begins with one entry, so the check at the end shows that a failed listing empties the
        // list.
        std::vector<ZipEntry> entries{ZipEntry{}};
        std::string error;
        EXPECT_FALSE(zip_list(c.path, entries, error));
        // The path and the system's reason, in German.
        EXPECT_EQ(error, kNotOpened + c.path + " (" + c.reason + ")");
        EXPECT_TRUE(entries.empty());
    }
}

#ifndef _WIN32
// A FIFO picked as the archive: the open must not wait for a writer (which
// never comes, and a worker stuck there can be neither cancelled nor joined).
TEST(ZipReader, AFifoIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "pack.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The listing runs on its own thread, so that a blocked open becomes a failed test instead of
    // a hung one.
    auto listing = std::async(std::launch::async, [&] {
        std::vector<ZipEntry> entries;
        std::string error;
        zip_list(fifo, entries, error);
        return error;
    });
    if (listing.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Opening the write end without blocking succeeds if a reader is waiting and fails
        // otherwise, hence the check of fd. The future's destructor waits for its thread, so
        // leaving through FAIL with the open still stuck would hang the test after all.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck open go on
        if (fd >= 0) ::close(fd);
        FAIL() << "zip_list waits on a FIFO";
    }
    EXPECT_EQ(listing.get(), kNotOpened + fifo + " (keine gewöhnliche Datei)");
    // Built by hand, since a FIFO yields no listing. zip_read opens the path itself, so it needs
    // the same refusal, but it names the entry and not the path.
    ZipEntry e;
    e.name = "a";
    std::vector<std::uint8_t> data;
    std::string error;
    EXPECT_FALSE(zip_read(fifo, e, data, error));
    EXPECT_EQ(error, "Eintrag a: ZIP-Datei ist beschädigt.");
}
#endif

// Entries whose local header and data share bytes with another entry: a few
// hundred kilobytes that claim gigabytes. Neighbours that only touch are fine.
TEST(ZipReader, EntriesSharingTheirBytesAreRefused) {
    TempDir dir;
    // 4 MiB of zeros deflate to a few kilobytes, and four entries sharing that one stream claim 16
    // MiB.
    const std::string zeros(4u << 20, '\0');
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> build;
        const char* error;  // nullptr: lists
    };
    const std::vector<Case> cases = {
        {"four directory entries on one deflate stream",
         [&](ZipWriter& z) {
             ZipWriterEntry& first = z.add_deflated("replacements/a.png", zeros);
             // Deflating the same zeros again gives the packed size of the first entry, which the
             // copies must state to describe its stream exactly.
             const std::uint32_t packed = static_cast<std::uint32_t>(test::zip_deflate_raw(zeros).size());
             for (const char* name : {"replacements/b.png", "replacements/c.png", "replacements/d.png"}) {
                 // Added with no data of its own; the fields set below then aim it at the first
                 // entry's header at offset 0, with matching sizes and CRC. Nothing but the
                 // overlap is wrong with it.
                 ZipWriterEntry& e = z.add_stored(name, "");
                 e.method = 8;
                 e.local_header_offset = 0;
                 e.compressed_size = packed;
                 e.uncompressed_size = static_cast<std::uint32_t>(zeros.size());
                 e.crc = test::zip_reference_crc(zeros);
             }
             (void)first;
         },
         "Eintrag replacements/b.png: überschneidet sich mit Eintrag replacements/a.png, ZIP-Datei ist beschädigt."},
        {"a local header inside the data of another entry",
         [&](ZipWriter& z) {
             // The entry claims its own 100 bytes plus the whole of its neighbour: 30 bytes of
             // local header, 9 of the name "inner.bin" and 5 of data. The 144 bytes end exactly
             // where inner.bin ends.
             z.add_stored("outer.bin", std::string(100, 'o')).compressed_size = 100 + 30 + 9 + 5;
             z.add_stored("inner.bin", "inner");
         },
         "Eintrag inner.bin: überschneidet sich mit Eintrag outer.bin, ZIP-Datei ist beschädigt."},
        {"neighbours that touch", [&](ZipWriter& z) {
             // Here the end of one entry equals the start of the next, so the overlap test must
             // not count equal offsets. The folder has a header and no data.
             z.add_stored("one.bin", "1");
             z.add_stored("two.bin", "2");
             z.add_directory("dir");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter zip;
        c.build(zip);
        const std::string path = dir / "case.zip";
        zip.write(path);
        std::vector<ZipEntry> entries;
        std::string error;
        const bool ok = zip_list(path, entries, error);
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
    }
}

// NUL cuts a name short at the file system, other control characters reach
// file names and log lines as terminal escapes. The message shows them
// written out.
TEST(ZipReader, NamesWithControlCharactersAreRefused) {
    TempDir dir;
    // The first name is joined from pieces because a literal converted to std::string would end at
    // the NUL. The split after \x9b keeps the hex escape from swallowing the digits "31" behind
    // it. C2 9B is the UTF-8 form of the control character U+009B and is refused; the byte 9B
    // behind 81 is not valid UTF-8 and passes.
    const struct {
        std::string name;
        const char* shown;  // nullptr: accepted
    } cases[] = {
        {std::string("replacements/ab") + '\0' + "cd.png", "replacements/ab\\x00cd.png"},
        {"a\x1b[31mred.png", "a\\x1B[31mred.png"},
        {"tab\there.png", "tab\\x09here.png"},
        {"del\x7f.png", "del\\x7F.png"},
        {"csi \xc2\x9b" "31m.png", "csi \\u009B31m.png"},
        {"\xc3\xbcmlaut.png", nullptr},  // UTF-8 "ü"
        {"cp437 \x81\x9b.png", nullptr},  // bytes of another code page, not UTF-8 C1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : c.name.c_str());
        ZipWriter zip;
        // A harmless entry in front shows that the message names the offending entry and not
        // simply the first one.
        zip.add_stored("ok.png", "o");
        zip.add_stored(c.name, "x");
        const std::string path = dir / "names.zip";
        zip.write(path);
        std::vector<ZipEntry> entries;
        std::string error;
        const bool ok = zip_list(path, entries, error);
        EXPECT_EQ(ok, c.shown == nullptr);
        if (c.shown) {
            EXPECT_EQ(error, "Eintrag " + std::string(c.shown) + ": Name mit Steuerzeichen, nicht unterstützt.");
        } else {
            EXPECT_EQ(entries.at(1).name, c.name);
        }
    }
}

// The fixed name has to match the one written into the messages expected by SupportCheck.
ZipEntry entry(std::uint32_t method, std::uint32_t flags, std::uint64_t csize, std::uint64_t usize) {
    ZipEntry e;
    e.name = "x/y.bin";
    e.method = method;
    e.flags = flags;
    e.compressed_size = csize;
    e.uncompressed_size = usize;
    return e;
}

TEST(ZipReader, SupportCheck) {
    const char* const kUnsupported =
        "Eintrag x/y.bin: nicht unterstützt (verschlüsselt oder unbekannte Kompression).";
    const char* const kTooBig = "Eintrag x/y.bin: größer als 256 MiB, nicht unterstützt.";
    // 256 * 1024 * 1024. The limit is inclusive and holds for the packed and the unpacked size
    // alike: cap passes, cap + 1 in either one does not.
    const std::uint64_t cap = 268435456;
    struct Case {
        ZipEntry e;
        const char* error;
    };
    // Bit 0 of the flags marks encryption, so 1 and 0x41 are refused while 0x0808, without that
    // bit, passes. Of the methods, 0 and 8 are accepted. The row with method 1 and sizes over the
    // limit fixes the order of the checks, as both reasons apply to it.
    const std::vector<Case> cases = {
        {entry(0, 0, 10, 10), nullptr},
        {entry(8, 0x0808, 10, 10), nullptr},  // other flag bits (data descriptor, UTF-8) do not matter
        {entry(8, 0, cap, cap), nullptr},
        {entry(0, 1, 10, 10), kUnsupported},
        {entry(8, 0x41, 10, 10), kUnsupported},
        {entry(12, 0, 10, 10), kUnsupported},
        {entry(99, 0, 10, 10), kUnsupported},
        {entry(1, 0, cap + 1, cap + 1), kUnsupported},  // the method is checked first
        {entry(8, 0, 10, cap + 1), kTooBig},
        {entry(8, 0, cap + 1, 10), kTooBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << c.e.method << " flags " << c.e.flags << " sizes "
                                          << c.e.compressed_size << "/" << c.e.uncompressed_size);
        // A value set beforehand shows that success leaves the message untouched.
        std::string error = "before";
        const bool ok = zip_entry_supported(c.e, error);
        EXPECT_EQ(ok, c.error == nullptr);
        EXPECT_EQ(error, c.error ? c.error : "before");
        if (c.error != nullptr) {
            // zip_read refuses it the same way before touching the file.
            std::vector<std::uint8_t> data;
            EXPECT_FALSE(zip_read("/nonexistent/archive.zip", c.e, data, error));
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(ZipReader, SizesAtTheCapPassListingWithoutStoringThem) {
    TempDir dir;
    const std::string path = dir / "big.zip";
    // The entries hold one byte each and merely state their sizes: 0x10000000 is exactly 256 MiB,
    // 0x10000001 one byte more. Listing accepts them although the last claims more packed bytes
    // than the file has, so the limit is applied by zip_entry_supported and not by zip_list.
    ZipWriter zip;
    zip.add_stored("exact.bin", "x").uncompressed_size = 0x10000000;
    zip.add_deflated("above.bin", "y").uncompressed_size = 0x10000001;
    zip.add_stored("above-packed.bin", "z").compressed_size = 0x10000001;
    zip.write(path);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(path, entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(zip_entry_supported(entries[0], error));
    EXPECT_FALSE(zip_entry_supported(entries[1], error));
    EXPECT_EQ(error, "Eintrag above.bin: größer als 256 MiB, nicht unterstützt.");
    EXPECT_FALSE(zip_entry_supported(entries[2], error));
    EXPECT_EQ(error, "Eintrag above-packed.bin: größer als 256 MiB, nicht unterstützt.");
    // Accepted by the check, but a stored entry whose sizes differ is caught.
    const ReadResult r = read_entry(path, entries[0]);
    // The stated size is within the limit, so this failure comes from comparing it with the one
    // byte that is stored.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Eintrag exact.bin: Prüfsumme falsch, ZIP-Datei ist beschädigt.");
}

// change alters the entry's fields before the archive is written, damage alters the finished
// bytes. The second reaches places the writer computes itself, such as the lengths in the local
// header.
struct ReadCase {
    const char* what;
    std::function<void(ZipWriterEntry&)> change;  // applied to the entry under test
    bool deflate;
    const char* reason;  // text after "Eintrag <name>: "
    // The default lets rows without byte damage leave it out; an empty std::function tests as
    // false in the loop.
    std::function<void(std::string&)> damage = nullptr;  // applied to the archive bytes
};

TEST(ZipReader, ReadingFailures) {
    const char* const kChecksum = "Prüfsumme falsch, ZIP-Datei ist beschädigt.";
    const char* const kInflate = "lässt sich nicht entpacken.";
    const std::string content = text(20000, 11);
    // The claim of 0x10000000 bytes stays within the 256 MiB limit, so that check does not stop
    // it; deflate can expand about 1,000 to 1 at best, far too little for some 20,000 bytes of
    // input. The last row sets bytes 26 to 29, the name and extra lengths, to 65,535 each, which
    // puts the data 131,100 bytes behind the header in a file of about 20 KB.
    const std::vector<ReadCase> cases = {
        {"stored, wrong CRC", [](ZipWriterEntry& e) { e.crc = 0x12345678; }, false, kChecksum},
        {"deflated, wrong CRC", [](ZipWriterEntry& e) { e.crc = 0x12345678; }, true, kChecksum},
        {"stored, one data byte flipped", [](ZipWriterEntry&) {}, false, kChecksum,
         [](std::string& b) { b[30 + 6 + 1000] ^= 0x01; }},
        {"stored, sizes differ", [](ZipWriterEntry& e) { e.uncompressed_size = 19999; }, false, kChecksum},
        {"deflate stream cut short",
         [](ZipWriterEntry& e) {
             // The stated packed size shrinks along with the data, so the header agrees with the
             // file and the stream itself is what ends too early.
             const std::size_t keep = test::zip_deflate_raw(e.data).size() / 2;
             e.keep_bytes = keep;
             e.compressed_size = static_cast<std::uint32_t>(keep);
         },
         true, kInflate},
        {"deflate yields less than stated", [](ZipWriterEntry& e) { e.uncompressed_size = 20001; }, true, kInflate},
        {"deflate yields more than stated", [](ZipWriterEntry& e) { e.uncompressed_size = 19999; }, true, kInflate},
        {"deflate claims far more than its input can hold",
         [](ZipWriterEntry& e) { e.uncompressed_size = 0x10000000; }, true, kInflate},
        {"stored bytes marked as deflate", [](ZipWriterEntry& e) { e.method = 8; }, false, kInflate},
        {"bad local header signature", [](ZipWriterEntry& e) { e.bad_local_signature = true; }, false, kDamaged},
        {"local header offset past the end", [](ZipWriterEntry& e) { e.local_header_offset = 0x00FFFFFF; }, false,
         kDamaged},
        {"local header offset at the central directory",
         [](ZipWriterEntry& e) { e.local_header_offset = 30 + 6 + 20000; }, false, kDamaged},
        {"data past the end of the file", [](ZipWriterEntry& e) { e.compressed_size = 0x0FFFFFFF; }, false, kDamaged},
        {"local name length runs past the end", [](ZipWriterEntry&) {}, false, kDamaged,
         [](std::string& b) { b[26] = '\xff'; b[27] = '\xff'; b[28] = '\xff'; b[29] = '\xff'; }},
    };
    TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter zip;
        ZipWriterEntry& e = c.deflate ? zip.add_deflated("t/abc.d", content) : zip.add_stored("t/abc.d", content);
        c.change(e);
        std::string bytes = zip.bytes();
        if (c.damage) c.damage(bytes);
        const std::string path = dir / "case.zip";
        test::write_file(path, bytes);

        std::vector<ZipEntry> entries;
        std::string error;
        // These archives list without complaint; the contradiction comes to light when the entry
        // is read, so a failure here would mean the case tests something else.
        ASSERT_TRUE(zip_list(path, entries, error)) << error;
        ASSERT_EQ(entries.size(), 1u);
        const ReadResult r = read_entry(path, entries[0]);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, std::string("Eintrag t/abc.d: ") + c.reason);
    }
}

TEST(ZipReader, ArchiveGoneBetweenListAndRead) {
    TempDir dir;
    const std::string path = dir / "gone.zip";
    ZipWriter zip;
    zip.add_stored("a", "b");
    zip.write(path);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(path, entries, error));
    // With the error_code overload a failed removal ends the test at the assertion below instead
    // of throwing.
    std::error_code ec;
    std::filesystem::remove(fs_path(path), ec);
    ASSERT_FALSE(ec);
    // zip_read opens the path anew with an entry from the earlier listing. A vanished file is then
    // reported as damage to that entry, not with the text for an archive that cannot be opened.
    const ReadResult r = read_entry(path, entries.at(0));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Eintrag a: ZIP-Datei ist beschädigt.");
}

// Every single-byte change and every cut of a small valid archive must end in
// success or one of the reader's own messages, never in a crash or a read
// outside a buffer (run under the sanitizers).
TEST(ZipReader, DamagedArchivesNeverCrash) {
    TempDir dir;
    // Two shapes of the same small archive. The flag adds the ZIP64 records and fields and moves
    // the sizes of d.txt into a data descriptor, so that those bytes get damaged too.
    const auto build = [](bool zip64) {
        ZipWriter z;
        z.add_stored("s.txt", "stored").zip64 = zip64;
        ZipWriterEntry& d = z.add_deflated("d.txt", text(400, 5));
        d.zip64 = zip64;
        d.descriptor = zip64;
        z.add_directory("dir");
        z.comment = "c";
        z.zip64_end = zip64;
        return z.bytes();
    };
    const std::set<std::string> list_errors = {kNotZip, "ZIP-Datei lässt sich nicht lesen.", kDamaged};
    const std::string path = dir / "fuzz.zip";
    // Judges one damaged archive. A refusal must carry a known message; an accepted archive may
    // still give up its entries, as some changed bytes, such as those of the comment, do not
    // matter.
    auto check = [&](const std::string& bytes, const std::string& what) {
        test::write_file(path, bytes);
        std::vector<ZipEntry> entries;
        std::string error;
        if (!zip_list(path, entries, error)) {
            // Refused entries (sharing bytes, control characters) are named.
            EXPECT_TRUE(list_errors.count(error) || error.rfind("Eintrag ", 0) == 0) << what << ": " << error;
            return;
        }
        for (const ZipEntry& e : entries) {
            std::vector<std::uint8_t> data;
            std::string read_error;
            if (zip_read(path, e, data, read_error)) {
                // A successful read has to agree with the size and CRC that were listed, so
                // altered data cannot pass as a success.
                EXPECT_EQ(data.size(), e.uncompressed_size) << what;
                EXPECT_EQ(zip_crc32(data.data(), data.size()), e.crc32) << what;
            } else {
                // rfind with position 0 looks at the start alone, which makes this a test for a
                // prefix.
                EXPECT_EQ(read_error.rfind("Eintrag " + e.name + ": ", 0), 0u) << what << ": " << read_error;
            }
        }
    };
    for (const bool zip64 : {false, true}) {
        const std::string good = build(zip64);
        const std::string kind = zip64 ? "ZIP64, " : "";
        for (std::size_t i = 0; i < good.size(); ++i) {
            // The masks flip the lowest bit, the highest bit and all eight. Small and large
            // changes of a length or offset are both covered that way.
            for (unsigned char mask : {0x01, 0x80, 0xFF}) {
                std::string bad = good;
                // The XOR is computed as int, so the result is cast back to a byte.
                bad[i] = static_cast<char>(bad[i] ^ mask);
                check(bad, kind + "byte " + std::to_string(i) + " ^ " + std::to_string(mask));
            }
            // Keeps the first i bytes, starting with an empty file at i = 0 and ending one byte
            // short of the whole.
            check(good.substr(0, i), kind + "cut at " + std::to_string(i));
        }
    }
}

// What streaming writers and those of archives over 4 GB write, with small
// entries: the values in ZIP64 records and extra fields, markers in the
// 32-bit fields, sizes and CRC only in a data descriptor after the data.
TEST(ZipReader, Zip64ArchivesAreListedAndRead) {
    struct Shape {
        const char* what;
        std::function<void(ZipWriter&)> build;
    };
    const std::string big = text(3 * kZipPiece + 77, 21);  // more than one piece each way
    const std::vector<Shape> shapes = {
        {"ZIP64 end record, entries plain",
         [&](ZipWriter& z) {
             z.add_stored("a.txt", "alpha");
             z.add_deflated("t/big.png", big);
             z.zip64_end = true;
         }},
        {"ZIP64 end record whose end record keeps copies",
         [&](ZipWriter& z) {
             z.add_stored("a.txt", "alpha");
             z.zip64_end = true;
             z.zip64_copies = true;
         }},
        {"every entry with ZIP64 sizes and offset",
         [&](ZipWriter& z) {
             z.add_stored("a.txt", "alpha").zip64 = true;
             z.add_deflated("t/big.png", big).zip64 = true;
             z.add_directory("t/sub").zip64 = true;
             z.add_deflated("empty", "").zip64 = true;
             z.zip64_end = true;
         }},
        {"streamed: data descriptors, ZIP64 fields, other extra fields around them",
         [&](ZipWriter& z) {
             for (const char* name : {"s/one.png", "s/two.png"}) {
                 // The name at the end makes the two contents differ, so data read from the wrong
                 // entry would show.
                 ZipWriterEntry& e = z.add_deflated(name, text(5000, 3) + name);
                 e.zip64 = true;
                 e.descriptor = true;
                 // The length is passed because the field contains zero bytes, at the first of
                 // which the string would otherwise end.
                 e.central_extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);  // a time stamp field
             }
             // A stored entry with a descriptor has nothing in its data that marks the end, so its
             // length has to come from the central directory.
             ZipWriterEntry& stored = z.add_stored("s/raw.bin", big);
             stored.zip64 = true;
             stored.descriptor = true;
             z.zip64_end = true;
             z.prefix = "stub";
             z.comment = "streamed";
         }},
        {"data descriptors without ZIP64",
         [&](ZipWriter& z) {
             // Here the sizes after the data have the 32-bit form, as the entries do not use
             // ZIP64.
             z.add_deflated("d.png", big).descriptor = true;
             z.add_stored("e.txt", "echo").descriptor = true;
         }},
    };
    TempDir dir;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        ZipWriter zip;
        shape.build(zip);
        const std::string path = dir / "z64.zip";
        zip.write(path);
        const std::string bytes = zip.bytes();
        std::vector<ZipEntry> entries;
        std::string error;
        ASSERT_TRUE(zip_list(path, entries, error)) << error;
        ASSERT_EQ(entries.size(), zip.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ZipWriterEntry& want = zip.entries[i];
            const ZipEntry& got = entries[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.crc32, test::zip_reference_crc(want.data));
            EXPECT_EQ(got.uncompressed_size, want.data.size());
            // The listed sizes must be the real ones even where the 32-bit fields hold markers or
            // the local header leaves them to the descriptor.
            EXPECT_EQ(got.compressed_size, want.deflate ? test::zip_deflate_raw(want.data).size() : want.data.size());
            ASSERT_LT(got.local_header_offset + 4, bytes.size());
            EXPECT_EQ(bytes.compare(got.local_header_offset, 4, "PK\x03\x04"), 0);
            const ReadResult r = read_entry(path, got);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.data, want.data);
            std::string streamed;
            std::size_t largest = 0;
            // The same entry once more, in pieces: joined in order they must give the data that
            // zip_read returned, and none may be larger than kZipPiece, so a caller can count on a
            // bounded buffer. Returning true asks for the next piece.
            ASSERT_TRUE(zip_stream(path, got, [&](const std::uint8_t* p, std::size_t n) {
                streamed.append(reinterpret_cast<const char*>(p), n);
                largest = std::max(largest, n);
                return true;
            }, error)) << error;
            EXPECT_EQ(streamed, want.data);
            EXPECT_LE(largest, kZipPiece);
        }
    }
}

// Values no archive can have: sizes and offsets past the file, records that
// point at themselves or behind where they stand, split archives.
TEST(ZipReader, HostileZip64FieldsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> change;
        const char* error;
    };
    // 256 below 2^64. Adding 512 to it wraps round to 256, so a bounds check that first adds
    // offset and size would see a small, plausible number.
    const std::uint64_t kHuge = 0xFFFFFFFFFFFFFF00ull;
    // The distances follow from the layout of the tail: the end record takes the last 22 bytes and
    // the ZIP64 locator the 20 before it, so size - 22 - 20 is the locator itself. An extra field
    // of 16 bytes has room for the two 64-bit sizes but not for the offset, which needs 8 more.
    const std::vector<Case> cases = {
        {"entry compressed size past the file", [](ZipWriter& z) { z.entries[1].zip64_compressed_size = 1u << 20; },
         kDamaged},
        {"entry compressed size near 2^64", [&](ZipWriter& z) { z.entries[1].zip64_compressed_size = kHuge; },
         kDamaged},
        {"entry offset past the file", [&](ZipWriter& z) { z.entries[0].zip64_local_header_offset = kHuge; },
         kDamaged},
        {"ZIP64 extra field too short for the marked values",
         [](ZipWriter& z) { z.entries[0].zip64_extra_size = 16; }, kDamaged},
        {"ZIP64 extra field running past the directory",
         [](ZipWriter& z) { z.entries[1].zip64_extra_size = 0xFFF0; }, kDamaged},
        {"marked values without a ZIP64 extra field",
         [](ZipWriter& z) {
             // Turning off zip64 drops the extra field, while the marker set next still points to
             // it.
             z.entries[0].zip64 = false;
             z.entries[0].compressed_size = 0xFFFFFFFF;
         },
         kDamaged},
        {"directory past the file", [](ZipWriter& z) { z.zip64_directory_offset = 1u << 30; }, kDamaged},
        {"directory size near 2^64", [&](ZipWriter& z) { z.zip64_directory_size = kHuge; }, kDamaged},
        {"directory offset near 2^64", [&](ZipWriter& z) { z.zip64_directory_offset = kHuge; }, kDamaged},
        {"directory reaching into the ZIP64 end record",
         [](ZipWriter& z) { z.zip64_directory_size = z.bytes().size(); }, kDamaged},
        {"directory at the ZIP64 end record: a loop",
         [](ZipWriter& z) {
             // Without the ZIP64 records the 22-byte end record follows the directory directly, so
             // the size less 22 is the end of the directory, which is where the ZIP64 record
             // begins in the full archive.
             ZipWriter plain = z;
             plain.zip64_end = false;
             z.zip64_directory_offset = plain.bytes().size() - 22;  // where the record stands
         },
         kDamaged},
        {"locator pointing at itself", [](ZipWriter& z) { z.zip64_record_offset = z.bytes().size() - 22 - 20; },
         kDamaged},
        {"locator pointing at the end record", [](ZipWriter& z) { z.zip64_record_offset = z.bytes().size() - 22; },
         kDamaged},
        {"locator pointing behind the file", [&](ZipWriter& z) { z.zip64_record_offset = kHuge; }, kDamaged},
        {"locator pointing at a local header", [](ZipWriter& z) { z.zip64_record_offset = 0; }, kDamaged},
        {"more entries counted than the directory holds", [&](ZipWriter& z) { z.zip64_entry_count = kHuge; },
         kDamaged},
        {"split archive: three disks", [](ZipWriter& z) { z.zip64_disks = 3; }, kDamaged},
        {"split archive: directory on another disk", [](ZipWriter& z) { z.zip64_directory_disk = 1; }, kDamaged},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter zip;
        // The starting point is a valid ZIP64 archive, so the one change of the case is what makes
        // it fail.
        zip.add_stored("a.txt", "alpha").zip64 = true;
        ZipWriterEntry& b = zip.add_deflated("b.png", text(3000, 9));
        b.zip64 = true;
        b.descriptor = true;
        zip.zip64_end = true;
        c.change(zip);
        const std::string path = dir / "hostile.zip";
        zip.write(path);
        std::vector<ZipEntry> entries;
        std::string error;
        // A bad value may be noticed while listing or while reading. Both count, as long as the
        // reason is the same; on reading it follows the entry's name.
        const bool listed = zip_list(path, entries, error);
        if (!listed) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // Listed: then no entry may be extracted.
        bool any_failed = false;
        for (const ZipEntry& e : entries) {
            std::vector<std::uint8_t> data;
            if (!zip_read(path, e, data, error)) {
                any_failed = true;
                EXPECT_EQ(error, "Eintrag " + e.name + ": " + c.error);
            }
        }
        // One entry refused with the expected reason is enough for the case to pass.
        EXPECT_TRUE(any_failed) << "accepted";
    }
}

TEST(ZipReader, AStreamStopsWhenItsSinkSaysSo) {
    TempDir dir;
    const std::string path = dir / "s.zip";
    ZipWriter zip;
    // Four pieces of data, so that stopping at the second leaves some that must not arrive.
    zip.add_deflated("big", text(4 * kZipPiece, 4));
    zip.write(path);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(path, entries, error));
    int pieces = 0;
    error = "untouched";
    // The sink answers true for the first piece (1 < 2) and false for the second. zip_stream then
    // returns false without writing to error, so a caller tells its own stop from a failure by the
    // untouched message.
    EXPECT_FALSE(zip_stream(path, entries[0], [&](const std::uint8_t*, std::size_t) { return ++pieces < 2; }, error));
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(error, "untouched");
    // Unsupported entries are refused before the sink sees anything.
    ZipEntry encrypted = entries[0];
    encrypted.flags = 1;
    // This sink would accept each piece, so the count staying at 2 shows that it was not called.
    EXPECT_FALSE(zip_stream(path, encrypted, [&](const std::uint8_t*, std::size_t) { return ++pieces > 0; }, error));
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(error, "Eintrag big: nicht unterstützt (verschlüsselt oder unbekannte Kompression).");
    // Beyond zip_read's cap, the stream takes it.
    ZipEntry large = entries[0];
    // One byte over the limit separates the two checks: zip_read needs the whole entry in memory
    // and refuses it, streaming does not.
    large.uncompressed_size = kZipMaxEntrySize + 1;
    EXPECT_TRUE(zip_entry_streamable(large, error));
    EXPECT_FALSE(zip_entry_supported(large, error));
}

// A file streamed out of an archive is whole or absent: a wrong CRC-32 shows
// only after every piece was written, and the file goes again.
TEST(ZipExtract, AFileIsWholeOrAbsent) {
    TempDir dir;
    const std::string data = text(3 * kZipPiece + 11, 17);
    ZipWriter zip;
    zip.add_stored("stored.bin", data);
    zip.add_deflated("deflated.bin", data);
    // Data and sizes are right and the CRC alone is wrong, which cannot be known before the last
    // byte has been written out.
    zip.add_stored("stored-bad.bin", data).crc = 0x1234;
    zip.add_deflated("deflated-bad.bin", data).crc = 0x1234;
    ZipWriterEntry& streamed = zip.add_deflated("streamed-bad.bin", data);
    streamed.zip64 = true;
    streamed.descriptor = true;
    streamed.crc = 0x4321;
    ZipWriterEntry& cut = zip.add_deflated("cut.bin", data);
    // The stated size matches the 1000 bytes that are kept, so the stream breaks off in the middle
    // and not at a bounds check.
    cut.keep_bytes = 1000;
    cut.compressed_size = 1000;
    zip.add_stored("locked.bin", "x").flags = 1;
    const std::string path = dir / "x.zip";
    zip.write(path);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(zip_list(path, entries, error)) << error;

    struct Case {
        // Index into the archive in the order of the add calls above: 0 is stored.bin, 6 is
        // locked.bin.
        std::size_t entry;
        ZipExtractFailure failure;
        const char* reason;  // after "Eintrag <name>: "
    };
    const char* const kChecksum = "Prüfsumme falsch, ZIP-Datei ist beschädigt.";
    const Case cases[] = {
        {0, ZipExtractFailure::None, nullptr},
        {1, ZipExtractFailure::None, nullptr},
        {2, ZipExtractFailure::Archive, kChecksum},
        {3, ZipExtractFailure::Archive, kChecksum},
        {4, ZipExtractFailure::Archive, kChecksum},
        {5, ZipExtractFailure::Archive, "lässt sich nicht entpacken."},
        {6, ZipExtractFailure::Archive, "nicht unterstützt (verschlüsselt oder unbekannte Kompression)."},
    };
    for (const Case& c : cases) {
        const ZipEntry& e = entries.at(c.entry);
        SCOPED_TRACE(e.name);
        const std::string out = dir / ("out/" + e.name);
        // An existing file makes the outcomes distinguishable: replaced on success, gone after a
        // failure midway, unchanged when the entry is refused beforehand.
        test::write_file(out, "what was there before");
        std::error_code ec;
        error.clear();
        EXPECT_EQ(zip_extract_file(path, e, out, error, ec), c.failure);
        if (c.failure == ZipExtractFailure::None) {
            EXPECT_EQ(test::read_file(out), data);
        } else if (c.entry == 6) {
            // Refused before the file was touched.
            EXPECT_EQ(error, "Eintrag " + e.name + ": " + c.reason);
            EXPECT_EQ(test::read_file(out), "what was there before");
        } else {
            EXPECT_EQ(error, "Eintrag " + e.name + ": " + c.reason);
            EXPECT_FALSE(std::filesystem::exists(fs_path(out))) << "a part of the entry stayed";
        }
    }

    // Where the file cannot be made, the system's reason; a stop before the
    // first piece leaves nothing either.
    std::error_code ec;
    // entries[1] was extracted without error above, so the failure can come from the destination
    // alone: first a folder that does not exist, then a path that is itself a folder.
    EXPECT_EQ(zip_extract_file(path, entries[1], dir / "missing/folder/x.bin", error, ec),
              ZipExtractFailure::Destination);
    EXPECT_TRUE(ec);
    EXPECT_EQ(zip_extract_file(path, entries[1], dir.path(), error, ec), ZipExtractFailure::Destination);
    // Already set before the call, so the extraction must notice it before writing a first piece;
    // the missing file afterwards confirms it.
    const std::atomic<bool> stop{true};
    const std::string stopped = dir / "stopped.bin";
    EXPECT_EQ(zip_extract_file(path, entries[1], stopped, error, ec, &stop), ZipExtractFailure::Stopped);
    EXPECT_FALSE(std::filesystem::exists(fs_path(stopped)));
}

TEST(ZipReader, Crc32IsTheStandardOne) {
    // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(zip_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(zip_crc32("", 0), 0u);
    // An empty vector may return null from data(), so a null pointer with length 0 has to be
    // accepted.
    EXPECT_EQ(zip_crc32(nullptr, 0), 0u);
    // 1 MiB compared with a separate implementation, to reach code paths that nine bytes would
    // not.
    const std::string big = text(1 << 20, 3);
    EXPECT_EQ(zip_crc32(big.data(), big.size()), test::zip_reference_crc(big));
}

TEST(ZipReader, ThreadsReadTheSameArchiveAtOnce) {
    TempDir dir;
    const std::string path = dir / "shared.zip";
    // Shared by the threads below and read by them, not changed, so it needs no lock.
    const ZipWriter zip = mixed_archive();
    zip.write(path);
    // One string per thread, sized before the first thread starts. Each thread writes to its own
    // element, so the vector needs no lock either.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        // t is captured by value because the loop goes on changing it; the other names outlive the
        // threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                std::vector<ZipEntry> entries;
                std::string error;
                if (!zip_list(path, entries, error)) { failures[t] = error; return; }
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    std::vector<std::uint8_t> data;
                    // The comparison runs after a successful read only, so a failed one is
                    // reported with its message.
                    if (!zip_read(path, entries[i], data, error) || as_string(data) != zip.entries[i].data) {
                        failures[t] = "entry " + entries[i].name + " " + error;
                        return;
                    }
                }
            }
        });
    }
    // Joining comes first: until then a thread may still be writing its entry in failures.
    for (auto& th : threads) th.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace kvr
