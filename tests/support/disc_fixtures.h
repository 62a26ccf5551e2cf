#pragma once
// Small files that the disc pre-check takes for images, for tests whose
// images are never read by a real verifier.
#include <cstdint>
#include <string>

namespace kvr::test {

/// A CHD of version 5: its 124-byte header (tag, length, version) and a few
/// bytes; the check of a CHD is left to the build.
inline std::string chd_v5_image() {
    std::string h = "MComprHD";
    for (std::uint32_t v : {124u, 5u})
        for (int s = 24; s >= 0; s -= 8) h.push_back(static_cast<char>((v >> s) & 0xFF));
    return h + std::string(124 - 16 + 64, '\0');
}

/// `content` padded with blanks to whole 2048-byte sectors, as an .iso has
/// them (a JSON plan stays valid JSON).
inline std::string iso_padded(const std::string& content) {
    std::string s = content;
    s.resize((s.size() / 2048 + 1) * 2048, ' ');
    return s;
}

}  // namespace kvr::test
