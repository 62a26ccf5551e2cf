/*
 * Splits the input into 64-byte blocks and folds each into the five state words of the caller's
 * record. Updates may cut the input anywhere: a partial block waits in the record until later
 * bytes or the padding complete it. Finishing pads, compresses the rest and prints the state as
 * hex, so it must come last.
 */
#include "download/sha1.h"

#include <cstring>

namespace kvr {
namespace {

// n must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void compress(std::uint32_t* s, const std::uint8_t* p) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
               (std::uint32_t{p[4 * i + 2]} << 8) | std::uint32_t{p[4 * i + 3]};
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
}

}  // namespace

void sha1_update(Sha1& h, const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    h.length += length;
    if (h.used > 0) {
        const std::size_t take = std::min(length, sizeof h.block - h.used);
        std::memcpy(h.block + h.used, p, take);
        h.used += take;
        p += take;
        length -= take;
        // Still short of a full block, so the input is used up. Every update thus ends with used
        // at 63 or less, which leaves sha1_finish room for its 0x80 byte.
        if (h.used < sizeof h.block) return;
        compress(h.state, h.block);
        h.used = 0;
    }
    for (; length >= 64; p += 64, length -= 64) compress(h.state, p);
    if (length > 0) {
        std::memcpy(h.block, p, length);
        h.used = length;
    }
}

std::string sha1_finish(Sha1& h) {
    const std::uint64_t bits = h.length * 8;
    h.block[h.used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes waiting, used is now 56 and it still fits;
    // with 56, used is 57 and a second block is needed.
    if (h.used > 56) {
        std::memset(h.block + h.used, 0, sizeof h.block - h.used);
        compress(h.state, h.block);
        h.used = 0;
    }
    std::memset(h.block + h.used, 0, 56 - h.used);
    // Most significant byte first, as compress reads its words.
    for (int i = 0; i < 8; ++i) h.block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    compress(h.state, h.block);
    h.used = 0;
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(40);
    for (std::uint32_t v : h.state)
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
    return out;
}

std::string sha1_hex(const void* data, std::size_t length) {
    Sha1 h;
    sha1_update(h, data, length);
    return sha1_finish(h);
}

}  // namespace kvr
