#pragma once
// One ZIP entry into one file, streamed: the data passes through the
// reader's fixed buffers and never sits in memory whole, so an entry of any
// size costs the same memory. A file that did not come out whole (damaged
// data, a wrong CRC-32 found at the end, a full disk, a stop) is removed
// again: the caller finds either the complete entry or no file.
#include <atomic>
#include <string>
#include <system_error>

#include "archive/zip_reader.h"

namespace kvr {

enum class ZipExtractFailure {
    None,         ///< the file holds the entry
    Archive,      ///< the entry cannot be extracted: `error` holds the reader's text
    Destination,  ///< the file cannot be created or written: `ec` holds the system's reason
    Stopped,      ///< `stop` was set
};

/// Extracts `entry` of the archive at `archive` into the UTF-8 path `dest`
/// (created, or truncated when a file is there; its folder must exist). An
/// entry zip_entry_streamable refuses is refused before `dest` is touched.
/// `stop`, when given, is looked at between pieces of at most kZipPiece
/// bytes, so that a stop takes effect within one piece even in the middle of
/// a large entry. Nothing is flushed to the disk.
ZipExtractFailure zip_extract_file(const std::string& archive, const ZipEntry& entry, const std::string& dest,
                                   std::string& error, std::error_code& ec,
                                   const std::atomic<bool>* stop = nullptr);

}  // namespace kvr
