#pragma once
// SHA-1 (FIPS 180-4) as 40 lower-case hex digits, for comparing a disc image
// with the checksums that dump databases and game.toml list. Not for
// security: SHA-1 is broken for that; downloads are checked with SHA-256.
// All state lives in the caller's Sha1 record.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr {

/// Running SHA-1 of the bytes fed so far.
struct Sha1 {
    std::uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::uint64_t length = 0;     ///< bytes fed so far
    std::uint8_t block[64] = {};  ///< bytes of the unfinished block
    std::size_t used = 0;         ///< bytes in block
};

/// Feeds `length` bytes.
void sha1_update(Sha1& h, const void* data, std::size_t length);
/// The digest of everything fed; `h` is spent afterwards.
std::string sha1_finish(Sha1& h);

/// Digest of `length` bytes at `data`.
std::string sha1_hex(const void* data, std::size_t length);

}  // namespace kvr
