/*
 * Decodes PNG files to four bytes per pixel and reduces them to values a test can compare.
 */
#include "support/png_check.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstring>

namespace kvr::test {

namespace {
struct Pixels {
    int w = 0, h = 0;
    unsigned char* data = nullptr;
    explicit Pixels(const std::string& path) { data = stbi_load(path.c_str(), &w, &h, nullptr, 4); }
    ~Pixels() { stbi_image_free(data); }
};
}  // namespace

PngInfo read_png(const std::string& path) {
    PngInfo info;
    Pixels p(path);
    if (!p.data) return info;
    info.ok = true;
    info.width = p.w;
    info.height = p.h;
    const size_t n = static_cast<size_t>(p.w) * static_cast<size_t>(p.h);
    for (size_t i = 0; i < n; ++i) {
        // Compares with the first pixel, so a single differing one, even in alpha alone, clears
        // flat.
        if (std::memcmp(p.data + i * 4, p.data, 4) != 0) info.flat = false;
        info.checksum = info.checksum * 131 + p.data[i * 4] + p.data[i * 4 + 1] * 7 + p.data[i * 4 + 2] * 13;
    }
    return info;
}

double png_difference(const std::string& a, const std::string& b) {
    Pixels pa(a), pb(b);
    // An unreadable file or a different size counts as completely different. Otherwise the result
    // is the share of unequal pixels: 3 of 12 give 0.25.
    if (!pa.data || !pb.data || pa.w != pb.w || pa.h != pb.h) return 1.0;
    const size_t n = static_cast<size_t>(pa.w) * static_cast<size_t>(pa.h);
    size_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff += std::memcmp(pa.data + i * 4, pb.data + i * 4, 4) != 0;
    return n ? static_cast<double>(diff) / static_cast<double>(n) : 0.0;
}

}  // namespace kvr::test
