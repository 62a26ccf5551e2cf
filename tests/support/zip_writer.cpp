/*
 * Builds a ZIP archive in memory from a list of entries, with header values that a test may
 * falsify one by one. The add functions return the stored entry, so overrides can be set on it
 * until bytes() runs. bytes() writes each local header and its data to the output while collecting
 * the central headers in a second string, then appends that directory and the end records. Real
 * sizes and offsets are computed first and replaced only where an override is set, so one wrong
 * field leaves the rest consistent.
 */
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/zip_writer.h"
#include "support/temp_dir.h"

namespace kvr::test {
namespace {

// ZIP numbers are little-endian: 0x0102 is written as 02 01. Bits above the low 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

ZipWriterEntry& ZipWriter::add_stored(const std::string& name, const std::string& data) {
    ZipWriterEntry& e = entries.emplace_back();
    e.name = name;
    e.data = data;
    return e;
}

ZipWriterEntry& ZipWriter::add_deflated(const std::string& name, const std::string& data) {
    ZipWriterEntry& e = add_stored(name, data);
    e.deflate = true;
    return e;
}

ZipWriterEntry& ZipWriter::add_directory(const std::string& name) {
    std::string n = name;
    if (n.empty() || n.back() != '/') n += '/';
    return add_stored(n, {});
}

std::string ZipWriter::bytes() const {
    constexpr std::uint32_t kMarker = 0xFFFFFFFFu;
    std::string out = prefix;
    std::string central;
    for (const ZipWriterEntry& e : entries) {
        const std::string payload_full = e.deflate ? zip_deflate_raw(e.data) : e.data;
        // The size fields below come from the full payload, so a cut shows up as missing data:
        // "hello" stored with keep_bytes 2 writes "he" while the headers still say 5.
        const std::string payload =
            e.keep_bytes ? payload_full.substr(0, std::min(*e.keep_bytes, payload_full.size())) : payload_full;
        ZipHeader h;
        h.name = e.name;
        h.flags = static_cast<std::uint16_t>(e.flags | (e.descriptor ? 0x08 : 0));
        h.method = e.method ? *e.method : static_cast<std::uint16_t>(e.deflate ? 8 : 0);
        h.crc32 = e.crc ? *e.crc : zip_reference_crc(e.data);
        h.compressed_size =
            e.compressed_size ? *e.compressed_size : static_cast<std::uint32_t>(payload_full.size());
        h.uncompressed_size =
            e.uncompressed_size ? *e.uncompressed_size : static_cast<std::uint32_t>(e.data.size());
        const std::uint64_t csize64 = payload_full.size();
        const std::uint64_t usize64 = e.data.size();
        if (e.zip64) {
            // An explicit size wins over the marker, so a test can combine a ZIP64 extra field
            // with an ordinary 32-bit value.
            if (!e.compressed_size) h.compressed_size = kMarker;
            if (!e.uncompressed_size) h.uncompressed_size = kMarker;
        }

        // Copied after the overrides, so a false method, CRC or size stands in the local header as
        // well, unless the descriptor branch clears it. Offset, comment and central extra are set
        // later and stay out of it.
        ZipHeader local = h;
        if (e.local_name) local.name = *e.local_name;
        local.extra = e.local_extra;
        if (e.zip64) {
            std::string z;
            put16(z, 0x0001);
            // Two 8-byte values, the uncompressed size first.
            put16(z, 16);
            put64(z, e.descriptor ? 0 : usize64);
            put64(z, e.descriptor ? 0 : csize64);
            local.extra = z + local.extra;
        }
        // Has to come after the copy: only the local header loses its values, while `h` keeps them
        // for the descriptor and the central header.
        if (e.descriptor) {
            local.crc32 = 0;
            local.compressed_size = e.zip64 ? kMarker : 0;
            local.uncompressed_size = e.zip64 ? kMarker : 0;
        }
        const std::size_t local_at = out.size();
        zip_put_local_header(out, local);
        // The signature's lowest byte comes first in the file, so changing the byte at local_at is
        // enough.
        if (e.bad_local_signature) out[local_at] = static_cast<char>(0x51);  // 0x04034b51
        out += payload;
        if (e.descriptor) {
            put32(out, 0x08074b50u);
            // Takes the CRC from `h`, so an override appears here too. The sizes follow with the
            // compressed one first, the reverse of the ZIP64 extra field.
            put32(out, h.crc32);
            if (e.zip64) {
                put64(out, csize64);
                put64(out, usize64);
            } else {
                put32(out, h.compressed_size);
                put32(out, h.uncompressed_size);
            }
        }

        // local_at counts from the first byte of the output, so the prefix is included in the
        // offsets.
        h.local_header_offset =
            e.local_header_offset ? *e.local_header_offset : static_cast<std::uint32_t>(local_at);
        h.extra = e.central_extra;
        if (e.zip64) {
            if (!e.local_header_offset) h.local_header_offset = kMarker;
            std::string z;
            put16(z, 0x0001);
            // Only the size field changes; the three 8-byte values are written in any case, so a
            // different number contradicts the data that follows.
            put16(z, e.zip64_extra_size ? *e.zip64_extra_size : 24);
            put64(z, e.zip64_uncompressed_size ? *e.zip64_uncompressed_size : usize64);
            put64(z, e.zip64_compressed_size ? *e.zip64_compressed_size : csize64);
            put64(z, e.zip64_local_header_offset ? *e.zip64_local_header_offset : local_at);
            h.extra = z + h.extra;
        }
        h.comment = e.comment;
        zip_put_central_header(central, h);
    }
    // Appended before the size is taken, so the directory size includes it.
    central += directory_tail;

    const std::uint64_t dir_offset = out.size();
    out += central;
    if (zip64_end) {
        const std::uint64_t record_at = out.size();
        put32(out, 0x06064b50u);  // ZIP64 end of central directory record
        // Size of the rest of the record, without the signature and this field: 2+2+4+4 bytes and
        // four 8-byte values make 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, zip64_directory_disk);
        // The format has one count for this disk and one for the whole archive; both take the same
        // override.
        put64(out, zip64_entry_count ? *zip64_entry_count : entries.size());
        put64(out, zip64_entry_count ? *zip64_entry_count : entries.size());
        put64(out, zip64_directory_size ? *zip64_directory_size : central.size());
        put64(out, zip64_directory_offset ? *zip64_directory_offset : dir_offset);
        put32(out, 0x07064b50u);  // locator
        put32(out, 0);
        put64(out, zip64_record_offset ? *zip64_record_offset : record_at);
        put32(out, zip64_disks);
    }
    const bool markers = zip64_end && !zip64_copies;
    std::string end = zip_end_record(
        entry_count ? *entry_count : static_cast<std::uint16_t>(markers ? 0xFFFF : entries.size()),
        directory_size ? *directory_size : (markers ? kMarker : static_cast<std::uint32_t>(central.size())),
        directory_offset ? *directory_offset : (markers ? kMarker : static_cast<std::uint32_t>(dir_offset)), comment);
    if (comment_length) {
        // Bytes 20 and 21 hold the comment length, right before the comment. Patching them leaves
        // the comment itself alone: 300 is written as 2C 01 whatever its real length.
        end[20] = static_cast<char>(*comment_length & 0xFF);
        end[21] = static_cast<char>(*comment_length >> 8);
    }
    return out + end;
}

void ZipWriter::write(const std::string& path) const { write_file(path, bytes()); }

std::string zip_end_record(std::uint16_t entry_count, std::uint32_t directory_size, std::uint32_t directory_offset,
                           const std::string& comment) {
    std::string out;
    zip_put_end_record(out, entry_count, directory_size, directory_offset, comment);
    return out;
}

std::string zip_deflate_raw(const std::string& data, int level) {
    std::string out;
    // The kvr:: is needed, since the function of the same name in this namespace hides the
    // project's own. A failure marks the test as failed but does not stop it.
    if (!kvr::zip_deflate_raw(data.data(), data.size(), out, level)) ADD_FAILURE() << "deflate failed";
    return out;
}

std::uint32_t zip_reference_crc(const std::string& data) {
    // Uses zlib directly, so the expected value does not depend on the project's own code.
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace kvr::test
