#include "download/sha256.h"

namespace kvr {

std::string sha256_hex(const void*, std::size_t) { return {}; }
std::string sha256_file(const std::string&) { return {}; }

}  // namespace kvr
