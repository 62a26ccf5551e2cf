/*
 * Streams one entry through a sink lambda into the destination file; the lambda and the steps
 * after it share `failure`, where the first cause recorded stands.
 */
#include "archive/zip_extract.h"

#include <filesystem>

#include "platform/output_file.h"
#include "platform/paths.h"

namespace kvr {

ZipExtractFailure zip_extract_file(const std::string& archive, const ZipEntry& entry, const std::string& dest,
                                   std::string& error, std::error_code& ec, const std::atomic<bool>* stop) {
    ec.clear();
    // Refused entries are refused before a file exists.
    if (!zip_entry_streamable(entry, error)) return ZipExtractFailure::Archive;
    OutputFile out;
    if (!out.open(dest, ec)) return ZipExtractFailure::Destination;
    ZipExtractFailure failure = ZipExtractFailure::None;
    const ZipSink write = [&](const std::uint8_t* data, std::size_t size) {
        // Relaxed order is enough: the flag alone is read, no other data depends on it.
        if (stop && stop->load(std::memory_order_relaxed)) {
            failure = ZipExtractFailure::Stopped;
            return false;
        }
        if (!out.write(data, size, ec)) {
            failure = ZipExtractFailure::Destination;
            return false;
        }
        return true;
    };
    // zip_stream also returns false when the sink refused a piece; `failure` is then already set
    // and must not become Archive.
    if (!zip_stream(archive, entry, write, error) && failure == ZipExtractFailure::None)
        failure = ZipExtractFailure::Archive;
    // Kept apart so that closing cannot overwrite the write error in `ec`.
    std::error_code close_ec;
    if (!out.close(close_ec) && failure == ZipExtractFailure::None) {
        ec = close_ec;
        failure = ZipExtractFailure::Destination;
    }
    if (failure != ZipExtractFailure::None) {
        std::error_code ignored;
        std::filesystem::remove(fs_path(dest), ignored);
    }
    return failure;
}

}  // namespace kvr
