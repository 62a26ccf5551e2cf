/*
 * Serialises entries into one in-memory ZIP image and puts that image on disk through a temporary
 * file. zip_write takes the local time and calls zip_build, which computes each entry's CRC-32,
 * tries to compress it and appends local header and payload to the output, while the matching
 * central headers gather in a second string. That directory and the end record follow last,
 * because they state offsets and sizes known only by then. No state is shared between calls.
 */
#include "archive/zip_writer.h"

#include <SDL3/SDL_time.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "archive/zip_reader.h"
#include "platform/file_replace.h"
#include "platform/paths.h"

namespace kvr {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50u;
constexpr std::uint32_t kCentralSignature = 0x02014b50u;
constexpr std::uint32_t kEndSignature = 0x06054b50u;
constexpr std::uint16_t kVersion = 20;       // 2.0: deflate and folders
constexpr std::uint16_t kUtf8Names = 1u << 11;
constexpr std::uint64_t kLimit32 = 0xFFFFFFFFu;  // also the ZIP64 marker: never written

// Low byte first, whatever the byte order of the machine: put32 of 0x04034b50 comes out as 50 4B
// 03 04.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Goes through unsigned char because plain char may be signed; bytes from 0x80 up would then be
// negative and pass the comparison. An empty string counts as ASCII.
bool ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// MS-DOS stamp of the local time; 1980-01-01 00:00 when the clock is unreadable.
void dos_now(std::uint16_t& time, std::uint16_t& date) {
    // The fallback is set first, so the early return leaves a valid stamp: 0x21 is year 0, month
    // 1, day 1. The year has seven bits, hence the range 1980 to 2107.
    time = 0;
    date = 0x21;
    SDL_Time now = 0;
    SDL_DateTime dt;
    if (!SDL_GetCurrentTime(&now) || !SDL_TimeToDateTime(now, &dt, true) || dt.year < 1980 || dt.year > 2107) return;
    // Seconds are stored in steps of two: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 28079.
    time = static_cast<std::uint16_t>((dt.hour << 11) | (dt.minute << 5) | (dt.second / 2));
    date = static_cast<std::uint16_t>(((dt.year - 1980) << 9) | (dt.month << 5) | dt.day);
}

}  // namespace

void zip_put_local_header(std::string& out, const ZipHeader& h) {
    put32(out, kLocalSignature);
    put16(out, kVersion);
    put16(out, h.flags);
    put16(out, h.method);
    put16(out, h.dos_time);
    put16(out, h.dos_date);
    put32(out, h.crc32);
    put32(out, h.compressed_size);
    put32(out, h.uncompressed_size);
    put16(out, static_cast<std::uint32_t>(h.name.size()));
    put16(out, static_cast<std::uint32_t>(h.extra.size()));
    out += h.name;
    out += h.extra;
}

void zip_put_central_header(std::string& out, const ZipHeader& h) {
    put32(out, kCentralSignature);
    put16(out, kVersion);  // made by: MS-DOS compatible
    put16(out, kVersion);
    put16(out, h.flags);
    put16(out, h.method);
    put16(out, h.dos_time);
    put16(out, h.dos_date);
    put32(out, h.crc32);
    put32(out, h.compressed_size);
    put32(out, h.uncompressed_size);
    put16(out, static_cast<std::uint32_t>(h.name.size()));
    put16(out, static_cast<std::uint32_t>(h.extra.size()));
    put16(out, static_cast<std::uint32_t>(h.comment.size()));
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, h.local_header_offset);
    out += h.name;
    out += h.extra;
    out += h.comment;
}

void zip_put_end_record(std::string& out, std::uint16_t entry_count, std::uint32_t directory_size,
                        std::uint32_t directory_offset, const std::string& comment) {
    put32(out, kEndSignature);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk with the directory
    // Entries on this disk and entries in total; they are equal because there is just one disk.
    put16(out, entry_count);
    put16(out, entry_count);
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, static_cast<std::uint32_t>(comment.size() & 0xFFFF));
    out += comment;
}

bool zip_deflate_raw(const void* data, std::size_t length, std::string& out, int level) {
    out.clear();
    // The limit also keeps the length within zlib's 32-bit avail_in.
    if (length >= kLimit32) return false;  // an entry of a ZIP without ZIP64 is smaller anyway
    z_stream zs{};
    // Negative window bits select raw deflate without the zlib header and checksum, the form ZIP
    // method 8 expects.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&zs, static_cast<uLong>(length)));
    // next_in may be declared non-const in zlib, hence the cast; deflate only reads the input.
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), std::numeric_limits<uInt>::max()));
    // deflateBound holds the whole output, so one call finishes the stream.
    const int rc = deflate(&zs, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes produced. Only Z_STREAM_END means the
    // stream is complete; with any other result the partial output is dropped.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc == Z_STREAM_END) return true;
    out.clear();
    return false;
}

bool zip_build(const std::vector<ZipWriteEntry>& entries, std::uint16_t dos_time, std::uint16_t dos_date,
               std::string& out, std::string& error) {
    out.clear();
    // 0xFFFF in the count field is the ZIP64 marker, so 65,534 entries are the most accepted.
    if (entries.size() >= 0xFFFF) {
        error = "Zu viele Dateien für eine ZIP-Datei.";
        return false;
    }
    std::string central;
    for (const ZipWriteEntry& e : entries) {
        ZipHeader h;
        h.name = e.name;
        // Names beyond ASCII set the UTF-8 flag, as readers may otherwise take the bytes for a
        // legacy code page.
        h.flags = ascii(e.name) ? 0 : kUtf8Names;
        h.dos_time = dos_time;
        h.dos_date = dos_date;
        h.crc32 = zip_crc32(e.data.data(), e.data.size());
        if (e.data.size() >= kLimit32) {
            error = "ZIP über 4 GB wird nicht unterstützt.";
            return false;
        }
        std::string packed;
        if (e.deflate && !e.data.empty()) {
            if (!zip_deflate_raw(e.data.data(), e.data.size(), packed)) {
                error = "Eintrag " + e.name + ": lässt sich nicht packen.";
                return false;
            }
        }
        // Packed data must be strictly smaller to be used. "abc" deflates to 5 bytes, so it is
        // stored in its 3; empty data is stored too and never reaches zlib.
        const bool deflated = e.deflate && !e.data.empty() && packed.size() < e.data.size();
        const std::string& payload = deflated ? packed : e.data;
        h.method = deflated ? 8 : 0;
        // 30 is the fixed part of the local header. Checking before anything is appended keeps the
        // 32-bit casts below from losing bits.
        if (out.size() + 30 + e.name.size() + payload.size() >= kLimit32) {
            error = "ZIP über 4 GB wird nicht unterstützt.";
            return false;
        }
        h.compressed_size = static_cast<std::uint32_t>(payload.size());
        h.uncompressed_size = static_cast<std::uint32_t>(e.data.size());
        // Taken before the local header is appended, so it points at that header's first byte.
        // After a first entry with a 5-byte name and 3 bytes of payload, the second one starts at
        // 30 + 5 + 3 = 38.
        h.local_header_offset = static_cast<std::uint32_t>(out.size());
        zip_put_local_header(out, h);
        out += payload;
        zip_put_central_header(central, h);
    }
    // The loop checks local data only; this adds the directory and the 22-byte end record.
    if (out.size() + central.size() + 22 >= kLimit32) {
        error = "ZIP über 4 GB wird nicht unterstützt.";
        return false;
    }
    const auto offset = static_cast<std::uint32_t>(out.size());
    out += central;
    zip_put_end_record(out, static_cast<std::uint16_t>(entries.size()), static_cast<std::uint32_t>(central.size()),
                       offset, {});
    return true;
}

bool zip_write(const std::string& path, const std::vector<ZipWriteEntry>& entries, std::string& error) {
    std::uint16_t time = 0, date = 0;
    dos_now(time, date);
    std::string bytes;
    // A failed build returns before the disk is touched.
    if (!zip_build(entries, time, date, bytes, error)) return false;
    const std::string tmp = path + ".tmp";
    std::error_code ec;
    {
        std::ofstream f(fs_path(tmp), std::ios::binary | std::ios::trunc);
        if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test comes after it to catch a disk that fills up
        // late. A failed open ends in the same branch. Until replace_file runs, an existing file
        // at the path keeps its content.
        f.close();
        if (!f) {
            std::filesystem::remove(fs_path(tmp), ec);
            error = "Datei lässt sich nicht schreiben: " + path;
            return false;
        }
    }
    std::string system_text;
    if (!replace_file(tmp, path, system_text)) {
        // ec only keeps remove from throwing; the message reports the replacement that failed, not
        // the cleanup.
        std::filesystem::remove(fs_path(tmp), ec);
        error = "Datei lässt sich nicht schreiben: " + path + " (" + system_text + ")";
        return false;
    }
    return true;
}

}  // namespace kvr
