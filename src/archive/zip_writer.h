#pragma once
// A small ZIP writer: stored and raw-deflated entries (zlib), single disk,
// no ZIP64, so archives and entries stay below 4 GB. The record functions
// write exactly the header fields they are given, which lets the tests build
// malformed archives from the same code; zip_write composes well-formed ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

/// The fields of one entry as its local and central headers state them.
struct ZipHeader {
    std::string name;                       ///< written as is (UTF-8 names set flag bit 11 themselves)
    std::uint16_t flags = 0;                ///< general-purpose bits
    std::uint16_t method = 0;               ///< 0 stored, 8 deflate
    std::uint16_t dos_time = 0;             ///< MS-DOS time: hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t dos_date = 0x21;          ///< MS-DOS date: (year - 1980) << 9 | month << 5 | day
    std::uint32_t crc32 = 0;                ///< CRC-32 of the uncompressed data
    std::uint32_t compressed_size = 0;      ///< bytes stored
    std::uint32_t uncompressed_size = 0;    ///< bytes after extraction
    std::uint32_t local_header_offset = 0;  ///< central header only
    std::string extra;                      ///< extra field of the header being written
    std::string comment;                    ///< central header only
};

/// Appends a local file header (30 bytes, name, extra) to `out`.
void zip_put_local_header(std::string& out, const ZipHeader& h);
/// Appends a central directory header (46 bytes, name, extra, comment) to `out`.
void zip_put_central_header(std::string& out, const ZipHeader& h);
/// Appends an end-of-central-directory record (22 bytes and the comment;
/// its length field is the comment's length, cut to 16 bits).
void zip_put_end_record(std::string& out, std::uint16_t entry_count, std::uint32_t directory_size,
                        std::uint32_t directory_offset, const std::string& comment);

/// Raw deflate (no zlib or gzip wrapper) of `length` bytes into `out`
/// (replaced); false when zlib fails.
bool zip_deflate_raw(const void* data, std::size_t length, std::string& out, int level = 6);

/// One file for zip_write.
struct ZipWriteEntry {
    std::string name;     ///< path inside the archive, "/" separated
    std::string data;     ///< content
    bool deflate = true;  ///< compress (kept stored when that would not make it smaller)
};

/// The whole archive; false (with a German reason) when it would exceed the
/// format's 4 GB or 65,535 entries, or compression fails. `dos_time` and
/// `dos_date` stamp every entry.
bool zip_build(const std::vector<ZipWriteEntry>& entries, std::uint16_t dos_time, std::uint16_t dos_date,
               std::string& out, std::string& error);

/// Writes the archive to the UTF-8 `path` through a sibling "<path>.tmp" and a
/// rename, stamped with the local time. False with a German message naming
/// the file; then no partial file is left behind.
bool zip_write(const std::string& path, const std::vector<ZipWriteEntry>& entries, std::string& error);

}  // namespace kvr
