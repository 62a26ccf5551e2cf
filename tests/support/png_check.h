#pragma once
// Reads a PNG written by the launcher's screenshot, for GUI tests.
#include <string>

namespace kvr::test {

struct PngInfo {
    bool ok = false;        // the file decoded
    int width = 0;
    int height = 0;
    bool flat = true;       // every pixel has the same colour
    unsigned long checksum = 0;  // over all pixels, to tell two pictures apart
};

PngInfo read_png(const std::string& path);

/// Share of pixels (0..1) that differ between two decoded pictures of the same size; 1 when sizes differ.
double png_difference(const std::string& a, const std::string& b);

}  // namespace kvr::test
