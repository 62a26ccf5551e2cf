#include "download/sha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kvr {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

// FIPS 180 examples, and the lengths around the padding boundary (55 bytes
// still fit the length into the last block, 56..63 need one more, 64 and 128
// end on a block), taken from a reference implementation.
const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
    {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
    {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
    {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
    {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
    {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    {std::string(128, 'a'), "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
};

TEST(Sha1, KnownDigests) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.input.size());
        EXPECT_EQ(sha1_hex(v.input.data(), v.input.size()), v.digest);
    }
}

// An image is hashed piece by piece as it is read; every way of cutting the
// input must give the one-shot digest, including pieces that end inside and
// exactly on a block.
TEST(Sha1, PiecewiseEqualsOneShot) {
    std::string data(1000, '\0');
    std::uint32_t x = 7;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const std::string whole = sha1_hex(data.data(), data.size());
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 500u}) {
        SCOPED_TRACE(piece);
        Sha1 h;
        for (std::size_t at = 0; at < data.size(); at += piece)
            sha1_update(h, data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(sha1_finish(h), whole);
    }
}

}  // namespace
}  // namespace kvr
