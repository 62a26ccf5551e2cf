#pragma once
// Test-only ZIP writer for fixtures, built on the record functions of
// archive/zip_writer.h. It writes well-formed archives by default and has a
// knob for each way an archive from outside can be wrong:
// every header field can be overridden with the value a test wants, the data
// can be cut short, and the local and central extra fields are independent.
//
//   kvr::test::ZipWriter zip;
//   zip.add_stored("readme.txt", "hello");
//   zip.add_deflated("tex/a.png", big).crc = 0x12345678;   // bad CRC
//   zip.comment = "made by a test";
//   zip.write(dir / "pack.zip");
//
// Overrides only change what stands in the headers; the payload is always the
// (compressed) data, cut to `keep_bytes` if set.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kvr::test {

struct ZipWriterEntry {
    std::string name;                    ///< written as is, in both headers (any bytes)
    std::string data;                    ///< uncompressed content
    bool deflate = false;                ///< method 8 with raw deflate, else stored (method 0)
    std::uint16_t flags = 0;             ///< general-purpose bits; bit 0 marks the entry encrypted
    std::optional<std::uint16_t> method;               ///< method field instead of 0/8
    std::optional<std::uint32_t> crc;                  ///< CRC-32 field instead of the real one
    std::optional<std::uint32_t> compressed_size;      ///< central size fields instead of the real
    std::optional<std::uint32_t> uncompressed_size;    ///<   ones (e.g. 0x10000001 without storing it)
    std::optional<std::uint32_t> local_header_offset;  ///< central offset field instead of the real one
    std::optional<std::string> local_name;  ///< name in the local header when it should differ
    std::string local_extra;             ///< extra field of the local header
    std::string central_extra;           ///< extra field of the central header
    std::string comment;                 ///< entry comment in the central header
    std::optional<std::size_t> keep_bytes;  ///< write only this many payload bytes (short data)
    bool bad_local_signature = false;    ///< local header starts with a wrong signature
    /// Sizes and offset as ZIP64 writers store them, whatever their size:
    /// 0xFFFFFFFF in the 32-bit fields, the values in a ZIP64 extra field
    /// (central: both sizes and the offset; local: both sizes), placed
    /// before central_extra / local_extra.
    bool zip64 = false;
    /// As a streaming writer that knows sizes and CRC only afterwards: flag
    /// bit 3, zeros in the local header (its ZIP64 field too), and a data
    /// descriptor after the data (with 64-bit sizes when `zip64`).
    bool descriptor = false;
    std::optional<std::uint64_t> zip64_uncompressed_size;      ///< central ZIP64 values instead of the real
    std::optional<std::uint64_t> zip64_compressed_size;        ///<   ones (`zip64` only)
    std::optional<std::uint64_t> zip64_local_header_offset;
    std::optional<std::uint16_t> zip64_extra_size;  ///< size field of the central ZIP64 extra instead of 24
};

struct ZipWriter {
    /// Entries in archive order. A deque, so references returned by add_*
    /// stay valid while more entries are added.
    std::deque<ZipWriterEntry> entries;
    std::string prefix;                  ///< bytes before the first local header (like a stub)
    std::string comment;                 ///< archive comment, any bytes (may hold a signature)
    std::string directory_tail;          ///< extra bytes after the last central header, counted in its size
    /// ZIP64 end record and locator before the end record, whose own fields
    /// then hold 0xFFFF / 0xFFFFFFFF (or their real values with `zip64_copies`).
    bool zip64_end = false;
    bool zip64_copies = false;
    std::optional<std::uint64_t> zip64_entry_count;       ///< ZIP64 end record fields instead of the real ones
    std::optional<std::uint64_t> zip64_directory_size;
    std::optional<std::uint64_t> zip64_directory_offset;
    std::optional<std::uint64_t> zip64_record_offset;     ///< locator's pointer to the ZIP64 end record
    std::uint32_t zip64_disks = 1;                        ///< locator's total number of disks
    std::uint32_t zip64_directory_disk = 0;               ///< ZIP64 end record: disk where the directory starts
    std::optional<std::uint16_t> entry_count;       ///< end-record fields instead of the real ones
    std::optional<std::uint32_t> directory_size;
    std::optional<std::uint32_t> directory_offset;
    std::optional<std::uint16_t> comment_length;    ///< comment length field instead of comment.size()

    ZipWriterEntry& add_stored(const std::string& name, const std::string& data);
    ZipWriterEntry& add_deflated(const std::string& name, const std::string& data);
    /// Stored entry of size 0; "/" is appended to `name` when missing.
    ZipWriterEntry& add_directory(const std::string& name);

    /// The whole archive as bytes.
    std::string bytes() const;
    /// Writes bytes() to `path` (parent folders are created); fails the test on error.
    void write(const std::string& path) const;
};

/// An end-of-central-directory record (22 bytes plus `comment`), for tests
/// that put a second one inside an archive comment or build one by hand.
std::string zip_end_record(std::uint16_t entry_count, std::uint32_t directory_size,
                           std::uint32_t directory_offset, const std::string& comment = {});
/// Raw deflate (no zlib or gzip wrapper) of `data`.
std::string zip_deflate_raw(const std::string& data, int level = 6);
/// Reference CRC-32 (zlib's) of `data`.
std::uint32_t zip_reference_crc(const std::string& data);

}  // namespace kvr::test
