#pragma once
// Read-only access to ZIP archives: list the central directory, then extract
// one entry at a time into memory. Single-disk archives below 4 GB only (no
// ZIP64), entries stored or raw-deflated, at most 256 MiB each. Each call
// opens and closes the archive itself; nothing is kept open between calls,
// so threads may read the same or different archives at the same time.
// Every failure is a German message for the user; nothing is thrown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

/// One entry as the central directory describes it. Plain value: keep it and
/// pass it back to zip_read for the same archive.
struct ZipEntry {
    std::string name;                       ///< raw name bytes, unchecked; directories keep their trailing "/"
    std::uint32_t method = 0;               ///< 0 stored, 8 deflate, anything else unsupported
    std::uint32_t flags = 0;                ///< general-purpose bits; bit 0 = encrypted
    std::uint32_t crc32 = 0;                ///< CRC-32 of the uncompressed data
    std::uint64_t compressed_size = 0;      ///< bytes stored in the archive
    std::uint64_t uncompressed_size = 0;    ///< bytes after extraction
    std::uint64_t local_header_offset = 0;  ///< position of the local file header
};

/// Largest entry (either size) that zip_read accepts: 256 MiB.
inline constexpr std::uint64_t kZipMaxEntrySize = 268435456u;

/// Lists the archive at the UTF-8 `path` in directory order. `entries` is
/// emptied first. On false `error` holds the reason and `entries` whatever
/// was listed before the fault (treat it as invalid).
bool zip_list(const std::string& path, std::vector<ZipEntry>& entries, std::string& error);

/// True when zip_read can extract `entry` (not encrypted, stored or deflate,
/// both sizes at most 256 MiB); else false with the reason. No file access.
bool zip_entry_supported(const ZipEntry& entry, std::string& error);

/// Extracts `entry` of the archive at `path` into `data` (replaced). True when
/// the data was read, decompressed and matched its CRC-32; `data` then holds
/// exactly entry.uncompressed_size bytes. On false the content of `data` is
/// unspecified and `error` names the entry and the reason.
bool zip_read(const std::string& path, const ZipEntry& entry, std::vector<std::uint8_t>& data,
              std::string& error);

/// Standard CRC-32 of ZIP and zlib; 0 for length 0. Thread-safe.
std::uint32_t zip_crc32(const void* data, std::size_t length);

}  // namespace kvr
