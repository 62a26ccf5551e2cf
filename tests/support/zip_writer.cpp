/*
 * Builds a ZIP archive in memory. bytes() walks the entries once, appending each local header and
 * payload to the output while collecting the matching central header in a second buffer; that
 * buffer follows the last entry, then come the optional ZIP64 records and the end record. Offsets
 * are read from the output's size as it grows, so the order of the appends fixes their values. An
 * overridden size, offset or count changes only its field, not the layout.
 */
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/temp_dir.h"

namespace kvr::test {
namespace {

// Low byte first, as ZIP wants: 0x0021 becomes 21 00. Bits above the low 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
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
    // "tex" becomes "tex/" and an empty name becomes "/"; the trailing slash marks a folder in a
    // ZIP.
    if (n.empty() || n.back() != '/') n += '/';
    return add_stored(n, {});
}

std::string ZipWriter::bytes() const {
    std::string out = prefix;
    std::string central;
    for (const ZipWriterEntry& e : entries) {
        const std::string payload_full = e.deflate ? zip_deflate_raw(e.data) : e.data;
        // Only the written bytes are cut, while the size field still gives the full length: 10
        // payload bytes with keep_bytes 4 give a header saying 10 and 4 bytes after it. A
        // keep_bytes beyond the payload has no effect.
        const std::string payload =
            e.keep_bytes ? payload_full.substr(0, std::min(*e.keep_bytes, payload_full.size())) : payload_full;
        // An overridden method leaves the payload as the deflate flag made it, so header and data
        // can disagree.
        const std::uint32_t method = e.method ? *e.method : (e.deflate ? 8u : 0u);
        const std::uint32_t crc = e.crc ? *e.crc : zip_reference_crc(e.data);
        const std::uint32_t csize = e.compressed_size ? *e.compressed_size
                                                      : static_cast<std::uint32_t>(payload_full.size());
        const std::uint32_t usize = e.uncompressed_size ? *e.uncompressed_size
                                                        : static_cast<std::uint32_t>(e.data.size());
        // Taken before this entry's local header is appended, so it points at the signature and
        // counts the prefix: after a 3-byte prefix the first entry starts at 3.
        const std::uint32_t offset = e.local_header_offset ? *e.local_header_offset
                                                           : static_cast<std::uint32_t>(out.size());
        const std::string& lname = e.local_name ? *e.local_name : e.name;

        put32(out, e.bad_local_signature ? 0x04034b51u : 0x04034b50u);
        put16(out, 20);      // version needed
        put16(out, e.flags);
        put16(out, method);
        put16(out, 0);       // time
        put16(out, 0x21);    // date (1980-01-01)
        put32(out, crc);
        put32(out, csize);
        put32(out, usize);
        put16(out, static_cast<std::uint32_t>(lname.size()));
        put16(out, static_cast<std::uint32_t>(e.local_extra.size()));
        out += lname;
        out += e.local_extra;
        out += payload;

        put32(central, 0x02014b50u);
        put16(central, 20);  // version made by
        put16(central, 20);  // version needed
        put16(central, e.flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, csize);
        put32(central, usize);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>(e.central_extra.size()));
        put16(central, static_cast<std::uint32_t>(e.comment.size()));
        put16(central, 0);   // disk number
        put16(central, 0);   // internal attributes
        put32(central, 0);   // external attributes
        put32(central, offset);
        central += e.name;
        central += e.central_extra;
        central += e.comment;
    }
    // Added before the size is taken, so the computed directory size covers it.
    central += directory_tail;

    // Must be read before the directory is appended, or it would point past it.
    const std::uint32_t dir_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    if (zip64_locator) {
        const std::uint64_t record_at = out.size();
        put32(out, 0x06064b50u);  // ZIP64 end of central directory record
        // Bytes of the record after this field: 2+2+4+4+8+8+8+8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, dir_offset);
        put32(out, 0x07064b50u);  // locator
        put32(out, 0);
        put64(out, record_at);
        put32(out, 1);
    }
    std::string end = zip_end_record(entry_count ? *entry_count : static_cast<std::uint16_t>(entries.size()),
                                     directory_size ? *directory_size : static_cast<std::uint32_t>(central.size()),
                                     directory_offset ? *directory_offset : dir_offset, comment);
    if (comment_length) {
        // The comment length sits at byte 20, after 4+2+2+2+2+4+4 bytes of other fields; the
        // comment itself stays whole.
        end[20] = static_cast<char>(*comment_length & 0xFF);
        end[21] = static_cast<char>(*comment_length >> 8);
    }
    return out + end;
}

void ZipWriter::write(const std::string& path) const { write_file(path, bytes()); }

std::string zip_end_record(std::uint16_t entry_count, std::uint32_t directory_size, std::uint32_t directory_offset,
                           const std::string& comment) {
    std::string out;
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, entry_count);
    put16(out, entry_count);
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, static_cast<std::uint32_t>(comment.size() & 0xFFFF));
    return out + comment;
}

std::string zip_deflate_raw(const std::string& data, int level) {
    z_stream zs{};
    // Negative window bits ask zlib for raw deflate with a 32 KiB window and no header or
    // checksum, the form ZIP method 8 holds.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    // deflateBound needs the initialised stream; with that much room a single Z_FINISH call can
    // end it, which the Z_STREAM_END check expects.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) ADD_FAILURE() << "deflate did not finish: " << rc;
    return out;
}

std::uint32_t zip_reference_crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace kvr::test
