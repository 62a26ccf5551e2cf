#include "archive/zip_reader.h"

namespace kvr {

bool zip_list(const std::string&, std::vector<ZipEntry>& entries, std::string& error) {
    entries.clear();
    error = "ZIP-Datei lässt sich nicht öffnen.";
    return false;
}

bool zip_entry_supported(const ZipEntry&, std::string&) { return true; }

bool zip_read(const std::string&, const ZipEntry& entry, std::vector<std::uint8_t>&, std::string& error) {
    error = "Eintrag " + entry.name + ": ZIP-Datei ist beschädigt.";
    return false;
}

std::uint32_t zip_crc32(const void*, std::size_t) { return 0; }

}  // namespace kvr
