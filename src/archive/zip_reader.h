#pragma once
// Read-only access to ZIP archives: list the central directory, then extract
// one entry at a time, either into memory (at most 256 MiB) or piece by piece
// through a fixed buffer (any size). Single-disk archives of any size, ZIP64
// records and extra fields included; entries stored or raw-deflated. Each
// call opens and closes the archive itself; nothing is kept open between
// calls, so threads may read the same or different archives at the same
// time. Every failure is a German message for the user; nothing is thrown.
#include <cstddef>
#include <cstdint>
#include <functional>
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

/// Largest piece zip_stream hands to its sink at once.
inline constexpr std::size_t kZipPiece = 262144u;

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

/// True when zip_stream can extract `entry` (not encrypted, stored or
/// deflate; any size); else false with the reason. No file access.
bool zip_entry_streamable(const ZipEntry& entry, std::string& error);

/// Receives the extracted bytes of an entry in order, at most kZipPiece at a
/// time; returns false to stop the extraction.
using ZipSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

/// Extracts `entry` of the archive at `path` through buffers of a fixed size,
/// handing each piece to `sink` as soon as it is there. True when the whole
/// entry was read, decompressed, handed over and matched its CRC-32. On false
/// `error` names the entry and the reason, except when `sink` returned false:
/// then `error` is left as it was. A false result may come after pieces were
/// handed over (a wrong CRC-32 shows only at the end): whatever the sink
/// made of them is to be thrown away.
bool zip_stream(const std::string& path, const ZipEntry& entry, const ZipSink& sink, std::string& error);

/// Standard CRC-32 of ZIP and zlib; 0 for length 0. Thread-safe.
std::uint32_t zip_crc32(const void* data, std::size_t length);

}  // namespace kvr
