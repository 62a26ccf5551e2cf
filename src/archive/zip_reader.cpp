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
constexpr std::uint32_t kCentralSignature = 0x02014b50u;
constexpr std::uint32_t kLocalSignature = 0x04034b50u;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint32_t kMarker16 = 0xFFFFu;
// Deflate cannot expand beyond 258 bytes per two bits of input (a length-258
// match with one-bit codes); an entry that claims more cannot end cleanly at
// its stated size, so its output buffer is never worth allocating.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;

const char* const kNotZip = "Keine gültige ZIP-Datei.";
const char* const kNotReadable = "ZIP-Datei lässt sich nicht lesen.";
const char* const kZip64 = "ZIP über 4 GB wird nicht unterstützt.";
const char* const kDamaged = "ZIP-Datei ist beschädigt.";

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }

std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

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
    if (pos >= 20 && le32(tail.data() + pos - 20) == kZip64LocatorSignature) return fail(error, kZip64);

    const std::uint8_t* end = tail.data() + pos;
    const std::uint32_t count = le16(end + 10);
    const std::uint32_t dir_size = le32(end + 12);
    const std::uint32_t dir_offset = le32(end + 16);
    if (dir_size == kMarker32 || dir_offset == kMarker32 || count == kMarker16) return fail(error, kZip64);
    if (file_bytes < std::uint64_t{dir_offset} + dir_size) return fail(error, kDamaged);

    // Bounded by the file size just checked, so a lying record cannot make
    // us allocate more than the archive holds.
    std::vector<std::uint8_t> dir(dir_size);
    if (!read_at(in, dir_offset, dir.data(), dir.size())) return fail(error, kDamaged);
    if (count == 0) return true;

    entries.reserve(std::min<std::size_t>(count, dir.size() / kCentralHeaderSize));
    std::uint64_t p = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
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
        if (csize == kMarker32 || usize == kMarker32 || offset == kMarker32) return fail(error, kZip64);
        if (p + kCentralHeaderSize + name_len > dir.size()) return fail(error, kDamaged);
        e.compressed_size = csize;
        e.uncompressed_size = usize;
        e.local_header_offset = offset;
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);
        if (has_control_character(e.name)) {
            error = "Eintrag " + shown_name(e.name) + ": Name mit Steuerzeichen, nicht unterstützt.";
            return false;
        }
        entries.push_back(std::move(e));
        p += kCentralHeaderSize + name_len + extra_len + comment_len;
    }
    return check_no_overlap(in, entries, error);
}

bool inflate_raw(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output, bool& started) {
    z_stream zs{};
    started = inflateInit2(&zs, -MAX_WBITS) == Z_OK;
    if (!started) return false;
    // Both sizes are capped at 256 MiB, well inside zlib's 32-bit counters.
    zs.next_in = const_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(input.size());
    // zlib refuses a null output pointer even for zero bytes, and an empty
    // file stored as deflate is common.
    Bytef spare = 0;
    zs.next_out = output.empty() ? &spare : output.data();
    zs.avail_out = static_cast<uInt>(output.size());
    const int rc = inflate(&zs, Z_FINISH);
    const uLong produced = zs.total_out;
    inflateEnd(&zs);
    return rc == Z_STREAM_END && produced == output.size();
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

bool zip_entry_supported(const ZipEntry& entry, std::string& error) {
    if ((entry.flags & 1u) != 0 || (entry.method != 0 && entry.method != 8)) {
        return entry_fail(error, entry, "nicht unterstützt (verschlüsselt oder unbekannte Kompression).");
    }
    if (entry.uncompressed_size > kZipMaxEntrySize || entry.compressed_size > kZipMaxEntrySize) {
        return entry_fail(error, entry, "größer als 256 MiB, nicht unterstützt.");
    }
    return true;
}

bool zip_read(const std::string& path, const ZipEntry& entry, std::vector<std::uint8_t>& data, std::string& error) {
    if (!zip_entry_supported(entry, error)) return false;
    try {
        InputFile in;
        std::uint8_t local[kLocalHeaderSize];
        if (!open(path, in, nullptr) || !read_at(in, entry.local_header_offset, local, sizeof local) ||
            le32(local) != kLocalSignature) {
            return entry_fail(error, entry, kDamaged);
        }
        const std::uint64_t data_offset =
            entry.local_header_offset + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
        // Refuse sizes the file cannot hold before allocating for them.
        if (data_offset + entry.compressed_size > in.size()) {
            return entry_fail(error, entry, kDamaged);
        }
        std::vector<std::uint8_t> packed;
        std::vector<std::uint8_t>& raw = entry.method == 0 ? data : packed;
        raw.resize(static_cast<std::size_t>(entry.compressed_size));
        if (entry.compressed_size != 0 && !read_at(in, data_offset, raw.data(), raw.size())) {
            return entry_fail(error, entry, kDamaged);
        }
        in.close();

        if (entry.method == 8) {
            if (entry.uncompressed_size > entry.compressed_size * kMaxDeflateRatio + kDeflateSlack) {
                return entry_fail(error, entry, "lässt sich nicht entpacken.");
            }
            data.assign(static_cast<std::size_t>(entry.uncompressed_size), 0);
            bool started = false;
            const bool ok = inflate_raw(packed, data, started);
            if (!started) return entry_fail(error, entry, "Entpacker lässt sich nicht starten.");
            if (!ok) return entry_fail(error, entry, "lässt sich nicht entpacken.");
        }
        if (data.size() != entry.uncompressed_size || zip_crc32(data.data(), data.size()) != entry.crc32) {
            return entry_fail(error, entry, "Prüfsumme falsch, ZIP-Datei ist beschädigt.");
        }
        return true;
    } catch (const std::exception&) {
        return entry_fail(error, entry, "lässt sich nicht entpacken.");
    }
}

std::uint32_t zip_crc32(const void* data, std::size_t length) {
    // zlib's crc32 uses tables compiled into the library and is much faster
    // than a byte-wise loop; it takes at most uInt bytes per call.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (length > 0) {
        const std::size_t piece = std::min<std::size_t>(length, 1u << 30);
        crc = crc32(crc, p, static_cast<uInt>(piece));
        p += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace kvr
