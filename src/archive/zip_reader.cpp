#include "archive/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/file_error.h"
#include "platform/input_file.h"

namespace kvr {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50u;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50u;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50u;
constexpr std::uint32_t kZip64ExtraId = 0x0001u;
constexpr std::uint32_t kCentralSignature = 0x02014b50u;
constexpr std::uint32_t kLocalSignature = 0x04034b50u;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
// A directory larger than this would list millions of entries; none of ours
// comes close, and it has to sit in memory whole.
constexpr std::uint64_t kMaxDirectorySize = 268435456u;
// Deflate cannot expand beyond 258 bytes per two bits of input (a length-258
// match with one-bit codes); an entry that claims more cannot end cleanly at
// its stated size, so it is refused before anything is extracted.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;

const char* const kNotZip = "Keine gültige ZIP-Datei.";
const char* const kNotReadable = "ZIP-Datei lässt sich nicht lesen.";
const char* const kDamaged = "ZIP-Datei ist beschädigt.";
const char* const kChecksum = "Prüfsumme falsch, ZIP-Datei ist beschädigt.";
const char* const kNotInflated = "lässt sich nicht entpacken.";

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }

std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p)} | (std::uint64_t{le32(p + 4)} << 32); }

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t length) {
    // zlib's crc32 uses tables compiled into the library and is much faster
    // than a byte-wise loop; it takes at most uInt bytes per call.
    uLong c = crc;
    const auto* p = static_cast<const Bytef*>(data);
    while (length > 0) {
        const std::size_t piece = std::min<std::size_t>(length, 1u << 30);
        c = crc32(c, p, static_cast<uInt>(piece));
        p += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(c);
}

// Without O_NONBLOCK a FIFO picked as the archive would hold the open (and
// the worker) until someone writes to it; only a regular file is an archive.
bool open(const std::string& path, InputFile& in, std::string* error) {
    std::error_code ec;
    if (in.open(path, ec)) return true;
    if (error) *error = file_error_message("ZIP-Datei lässt sich nicht öffnen: ", path, ec);
    return false;
}

/// Reads exactly `n` bytes at `offset`; false when fewer arrive.
bool read_at(InputFile& in, std::uint64_t offset, void* out, std::size_t n) {
    if (n == 0) return offset <= in.size();
    std::error_code ec;
    return in.read_at(offset, out, n, ec);
}

bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

bool entry_fail(std::string& error, const ZipEntry& entry, const char* reason) {
    error = "Eintrag " + entry.name + ": " + reason;
    return false;
}

// A name is shown with its control characters written out, so that neither
// a message nor a log line carries an escape sequence from the archive.
std::string shown_name(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c1) {
            const auto d = static_cast<unsigned char>(name[++i]);
            out += "\\u00";
            out += kHex[d >> 4];
            out += kHex[d & 15];
        } else {
            out += name[i];
        }
    }
    return out;
}

// NUL cuts a name short at the file system ("a\0b.png" becomes "a"), other
// control characters (C0, DEL, and C1 in UTF-8) end up in file names and log
// lines as terminal escapes. No archive of ours needs them.
bool has_control_character(const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto d = static_cast<unsigned char>(name[i + 1]);
            if (d >= 0x80 && d <= 0x9F) return true;
        }
    }
    return false;
}

// Every entry's local header and data must own their bytes. Entries that
// share data (several directory entries pointing at one deflate stream, or a
// local header placed inside another entry's data) make a small archive
// expand to any size: a few hundred kilobytes claim terabytes. An entry whose
// local header cannot be read is left to zip_read, which refuses it.
bool check_no_overlap(InputFile& in, const std::vector<ZipEntry>& entries, std::string& error) {
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
        std::size_t index;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        std::uint8_t local[kLocalHeaderSize];
        if (!read_at(in, e.local_header_offset, local, sizeof local) || le32(local) != kLocalSignature) continue;
        const std::uint64_t end =
            e.local_header_offset + kLocalHeaderSize + le16(local + 26) + le16(local + 28) + e.compressed_size;
        spans.push_back({e.local_header_offset, end, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.index < b.index;
    });
    const Span* reach = nullptr;  // the span that reaches furthest so far
    for (const Span& s : spans) {
        if (reach && s.begin < reach->end) {
            const std::size_t later = std::max(s.index, reach->index);
            const std::size_t earlier = std::min(s.index, reach->index);
            error = "Eintrag " + entries[later].name + ": überschneidet sich mit Eintrag " + entries[earlier].name +
                    ", ZIP-Datei ist beschädigt.";
            return false;
        }
        if (!reach || s.end > reach->end) reach = &s;
    }
    return true;
}

// Where the central directory lies and how many entries it holds, from the
// end record or, when a locator stands right before it, from the ZIP64 end
// record the locator points to.
struct Directory {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The ZIP64 end record must lie before its locator and the directory before
// the record, so that no offset can lead back to where it came from.
bool read_zip64_end(InputFile& in, std::uint64_t locator_at, Directory& d, std::string& error) {
    std::uint8_t locator[kZip64LocatorSize];
    if (!read_at(in, locator_at, locator, sizeof locator)) return fail(error, kNotReadable);
    // A record on another disk, or more than one disk: a split archive,
    // whose other parts this reader never sees.
    if (le32(locator + 4) != 0 || le32(locator + 16) > 1) return fail(error, kDamaged);
    const std::uint64_t record_at = le64(locator + 8);
    if (record_at > locator_at || locator_at - record_at < kZip64EndSize) return fail(error, kDamaged);
    std::uint8_t record[kZip64EndSize];
    if (!read_at(in, record_at, record, sizeof record)) return fail(error, kNotReadable);
    const std::uint64_t record_size = le64(record + 4);  // without its first 12 bytes
    if (le32(record) != kZip64EndSignature || record_size < kZip64EndSize - 12 ||
        record_size > locator_at - record_at - 12)
        return fail(error, kDamaged);
    if (le32(record + 16) != 0 || le32(record + 20) != 0) return fail(error, kDamaged);
    d.count = le64(record + 32);
    d.size = le64(record + 40);
    d.offset = le64(record + 48);
    if (d.offset > record_at || d.size > record_at - d.offset) return fail(error, kDamaged);
    return true;
}

// The 64-bit values of an entry's ZIP64 extra field, which holds those of
// the three 32-bit fields that are marked (uncompressed size, compressed
// size, local header offset), in this order and only those. False when the
// field is missing or too short.
bool read_zip64_extra(const std::uint8_t* extra, std::size_t length, ZipEntry& e, bool usize, bool csize,
                      bool offset) {
    std::size_t q = 0;
    while (length - q >= 4) {
        const std::uint32_t id = le16(extra + q);
        const std::size_t size = le16(extra + q + 2);
        if (size > length - q - 4) return false;
        if (id != kZip64ExtraId) {
            q += 4 + size;
            continue;
        }
        const std::uint8_t* f = extra + q + 4;
        if (size < 8u * (std::size_t{usize} + csize + offset)) return false;
        if (usize) {
            e.uncompressed_size = le64(f);
            f += 8;
        }
        if (csize) {
            e.compressed_size = le64(f);
            f += 8;
        }
        if (offset) e.local_header_offset = le64(f);
        return true;
    }
    return false;
}

bool list_entries(const std::string& path, std::vector<ZipEntry>& entries, std::string& error) {
    InputFile in;
    if (!open(path, in, &error)) return false;
    const std::uint64_t file_bytes = in.size();
    if (file_bytes < kEndRecordSize) return fail(error, kNotZip);

    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_bytes, kEndRecordSize + kMaxCommentSize));
    std::vector<std::uint8_t> tail(n);
    if (!read_at(in, file_bytes - n, tail.data(), n)) return fail(error, kNotReadable);

    // The record nearest the end wins: a comment may itself contain the
    // signature, and an archive appended to another one ends last.
    std::size_t pos = n - kEndRecordSize;
    for (;;) {
        if (le32(tail.data() + pos) == kEndSignature) break;
        if (pos == 0) return fail(error, kNotZip);
        --pos;
    }
    const std::uint64_t end_at = file_bytes - n + pos;
    const std::uint8_t* end = tail.data() + pos;
    Directory d{le16(end + 10), le32(end + 12), le32(end + 16)};
    // With a locator right before the end record, the ZIP64 end record has
    // the real values; the end record's own are then markers or copies.
    std::uint8_t sig[4];
    if (end_at >= kZip64LocatorSize && read_at(in, end_at - kZip64LocatorSize, sig, sizeof sig) &&
        le32(sig) == kZip64LocatorSignature) {
        if (!read_zip64_end(in, end_at - kZip64LocatorSize, d, error)) return false;
    }
    if (d.offset > end_at || d.size > end_at - d.offset || d.size > kMaxDirectorySize) return fail(error, kDamaged);

    // Bounded by the file size just checked, so a lying record cannot make
    // us allocate more than the archive holds.
    std::vector<std::uint8_t> dir(static_cast<std::size_t>(d.size));
    if (!read_at(in, d.offset, dir.data(), dir.size())) return fail(error, kDamaged);
    if (d.count == 0) return true;

    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(d.count, dir.size() / kCentralHeaderSize)));
    std::uint64_t p = 0;
    for (std::uint64_t i = 0; i < d.count; ++i) {
        if (dir.size() < kCentralHeaderSize || p > dir.size() - kCentralHeaderSize) return fail(error, kDamaged);
        const std::uint8_t* h = dir.data() + p;
        if (le32(h) != kCentralSignature) return fail(error, kDamaged);
        ZipEntry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc32 = le32(h + 16);
        const std::uint32_t csize = le32(h + 20);
        const std::uint32_t usize = le32(h + 24);
        const std::uint32_t name_len = le16(h + 28);
        const std::uint32_t extra_len = le16(h + 30);
        const std::uint32_t comment_len = le16(h + 32);
        const std::uint32_t offset = le32(h + 42);
        if (p + kCentralHeaderSize + name_len > dir.size()) return fail(error, kDamaged);
        e.compressed_size = csize;
        e.uncompressed_size = usize;
        e.local_header_offset = offset;
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);
        if (has_control_character(e.name)) {
            error = "Eintrag " + shown_name(e.name) + ": Name mit Steuerzeichen, nicht unterstützt.";
            return false;
        }
        if (csize == kMarker32 || usize == kMarker32 || offset == kMarker32) {
            // Only the part of the extra field inside the directory counts.
            const std::uint64_t extra_at = p + kCentralHeaderSize + name_len;
            const std::size_t extra_in =
                static_cast<std::size_t>(std::min<std::uint64_t>(extra_len, dir.size() - extra_at));
            if (!read_zip64_extra(dir.data() + extra_at, extra_in, e, usize == kMarker32, csize == kMarker32,
                                  offset == kMarker32))
                return fail(error, kDamaged);
            // 64-bit values the file cannot hold are no archive's; refused
            // here so that no sum of them can wrap around later.
            if (e.compressed_size > file_bytes || e.local_header_offset > file_bytes) return fail(error, kDamaged);
        }
        entries.push_back(std::move(e));
        p += kCentralHeaderSize + name_len + extra_len + comment_len;
    }
    return check_no_overlap(in, entries, error);
}

// Copies or decompresses the data of `entry` (at `data_offset`, checked to
// lie inside the file) piece by piece into `sink`, checking size and CRC on
// the way. Each buffer is at most kZipPiece, and smaller for small entries.
bool stream_data(InputFile& in, const ZipEntry& entry, std::uint64_t data_offset, const ZipSink& sink,
                 std::string& error) {
    const auto buffer_for = [](std::uint64_t bytes) {
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 1, kZipPiece));
    };
    std::vector<std::uint8_t> input(buffer_for(entry.compressed_size));
    std::uint64_t read = 0;
    std::uint32_t crc = 0;
    const auto next_input = [&](std::size_t& got) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), entry.compressed_size - read));
        if (got > 0 && !read_at(in, data_offset + read, input.data(), got)) return false;
        read += got;
        return true;
    };
    if (entry.method == 0) {
        while (read < entry.compressed_size) {
            std::size_t got = 0;
            if (!next_input(got)) return entry_fail(error, entry, kDamaged);
            crc = crc32_update(crc, input.data(), got);
            if (!sink(input.data(), got)) return false;
        }
        return crc == entry.crc32 || entry_fail(error, entry, kChecksum);
    }

    std::vector<std::uint8_t> output(buffer_for(entry.uncompressed_size));
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return entry_fail(error, entry, "Entpacker lässt sich nicht starten.");
    struct InflateEnd {
        z_stream& zs;
        ~InflateEnd() { inflateEnd(&zs); }
    } inflate_end{zs};
    std::uint64_t produced = 0;
    for (;;) {
        if (zs.avail_in == 0 && read < entry.compressed_size) {
            std::size_t got = 0;
            if (!next_input(got)) return entry_fail(error, entry, kDamaged);
            zs.next_in = input.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        zs.next_out = output.data();
        zs.avail_out = static_cast<uInt>(output.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t out = output.size() - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return entry_fail(error, entry, kNotInflated);
        // Nothing beyond the stated size reaches the sink.
        if (out > entry.uncompressed_size - produced) return entry_fail(error, entry, kNotInflated);
        produced += out;
        crc = crc32_update(crc, output.data(), out);
        if (out > 0 && !sink(output.data(), out)) return false;
        if (rc == Z_STREAM_END) break;
        // All input used and the stream has not ended: cut short.
        if (out == 0 && zs.avail_in == 0 && read == entry.compressed_size) return entry_fail(error, entry, kNotInflated);
    }
    if (produced != entry.uncompressed_size) return entry_fail(error, entry, kNotInflated);
    return crc == entry.crc32 || entry_fail(error, entry, kChecksum);
}

bool stream_entry(const std::string& path, const ZipEntry& entry, const ZipSink& sink, std::string& error) {
    InputFile in;
    std::uint8_t local[kLocalHeaderSize];
    if (!open(path, in, nullptr) || !read_at(in, entry.local_header_offset, local, sizeof local) ||
        le32(local) != kLocalSignature) {
        return entry_fail(error, entry, kDamaged);
    }
    const std::uint64_t data_offset =
        entry.local_header_offset + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
    // Sizes the file cannot hold are refused before anything is read.
    if (data_offset > in.size() || entry.compressed_size > in.size() - data_offset) {
        return entry_fail(error, entry, kDamaged);
    }
    if (entry.method == 0 && entry.compressed_size != entry.uncompressed_size) {
        return entry_fail(error, entry, kChecksum);
    }
    if (entry.method == 8 && entry.uncompressed_size > entry.compressed_size * kMaxDeflateRatio + kDeflateSlack) {
        return entry_fail(error, entry, kNotInflated);
    }
    return stream_data(in, entry, data_offset, sink, error);
}

}  // namespace

bool zip_list(const std::string& path, std::vector<ZipEntry>& entries, std::string& error) {
    entries.clear();
    try {
        return list_entries(path, entries, error);
    } catch (const std::exception&) {
        // Only allocation can throw here; to the user the archive is unusable.
        return fail(error, kDamaged);
    }
}

bool zip_entry_streamable(const ZipEntry& entry, std::string& error) {
    if ((entry.flags & 1u) != 0 || (entry.method != 0 && entry.method != 8)) {
        return entry_fail(error, entry, "nicht unterstützt (verschlüsselt oder unbekannte Kompression).");
    }
    return true;
}

bool zip_entry_supported(const ZipEntry& entry, std::string& error) {
    if (!zip_entry_streamable(entry, error)) return false;
    if (entry.uncompressed_size > kZipMaxEntrySize || entry.compressed_size > kZipMaxEntrySize) {
        return entry_fail(error, entry, "größer als 256 MiB, nicht unterstützt.");
    }
    return true;
}

bool zip_stream(const std::string& path, const ZipEntry& entry, const ZipSink& sink, std::string& error) {
    if (!zip_entry_streamable(entry, error)) return false;
    try {
        return stream_entry(path, entry, sink, error);
    } catch (const std::exception&) {
        return entry_fail(error, entry, kNotInflated);
    }
}

bool zip_read(const std::string& path, const ZipEntry& entry, std::vector<std::uint8_t>& data, std::string& error) {
    if (!zip_entry_supported(entry, error)) return false;
    try {
        data.clear();
        // One allocation for the whole entry (capped above), once its sizes
        // have passed the checks against the file.
        const ZipSink append = [&data, &entry](const std::uint8_t* p, std::size_t n) {
            if (data.empty()) data.reserve(static_cast<std::size_t>(entry.uncompressed_size));
            data.insert(data.end(), p, p + n);
            return true;
        };
        return stream_entry(path, entry, append, error);
    } catch (const std::exception&) {
        return entry_fail(error, entry, kNotInflated);
    }
}

std::uint32_t zip_crc32(const void* data, std::size_t length) { return crc32_update(0, data, length); }

}  // namespace kvr
