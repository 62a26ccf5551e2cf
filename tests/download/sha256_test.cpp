/*
 * Checks SHA-256 in two steps: known digests pin down every engine this CPU can run, then the
 * faster engines are compared with the portable one over many lengths and offsets for which no
 * digests are listed. engines() supplies the usable engines and pattern() the repeatable test
 * bytes. The file tests use the in-memory digest as their reference, so they cover only the
 * reading and its failures.
 */
#include "download/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::TempDir;
using test::write_file;

// Equal arguments give equal bytes, so a failure can be repeated. Unsigned arithmetic wraps at
// 2^32 by definition.
std::string pattern(std::size_t n, unsigned seed = 3) {
    std::string s(n, '\0');
    // The added 1 keeps seed 0 usable: it starts at x = 1. Seed 3 starts at 3668339988 after the
    // wrap.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after a short period.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<Sha256Engine> engines() {
    std::vector<Sha256Engine> e;
    for (Sha256Engine engine : {Sha256Engine::Auto, Sha256Engine::Portable, Sha256Engine::Vector,
                                Sha256Engine::CpuSha}) {
        // Skipping here keeps the tests from running instructions the CPU does not have.
        if (sha256_engine_available(engine)) e.push_back(engine);
    }
    return e;
}

struct Vector {
    std::string input;
    const char* digest;
};

// FIPS 180-4 example messages and the lengths around the padding boundary:
// 55 bytes still fit the length into the last block, 56 and 63 need one more
// block, 64 and 128 end exactly on a block, 119/120 are the same cases one
// block later.
const std::vector<Vector>& vectors() {
    // Built once and reused for each engine, so the million-byte message is allocated a single
    // time. Padding adds a marker byte and an 8-byte length: 55 + 9 = 64 fills one block, 56 + 9 =
    // 65 needs a second.
    static const std::vector<Vector> v = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    };
    return v;
}

TEST(Sha256, PublishedAndPaddingVectorsOnEveryEngine) {
    for (Sha256Engine engine : engines()) {
        for (const Vector& v : vectors()) {
            EXPECT_EQ(sha256_hex_with(engine, v.input.data(), v.input.size()), v.digest)
                << "engine " << static_cast<int>(engine) << ", length " << v.input.size();
        }
    }
    // Repeats the vectors through the call without an engine argument, which the loop above does
    // not touch.
    for (const Vector& v : vectors()) EXPECT_EQ(sha256_hex(v.input.data(), v.input.size()), v.digest);
}

TEST(Sha256, EnginesAgreeOnEveryLengthAndAlignment) {
    const std::vector<Sha256Engine> fast = [] {
        std::vector<Sha256Engine> e = engines();
        // Portable is the yardstick below; comparing it with itself would prove nothing.
        std::erase(e, Sha256Engine::Portable);
        std::erase(e, Sha256Engine::Auto);
        return e;
    }();
    if (fast.empty()) GTEST_SKIP() << "this CPU runs only the portable engine";
    // Odd and even block counts matter: the vector engine works on pairs.
    const std::string data = pattern(4096 + 16);
    for (Sha256Engine engine : fast) {
        // Tries offsets 0, 3 and 6. The furthest byte read is 6 + 600 = 606, well inside the 4112
        // bytes of data.
        for (std::size_t offset = 0; offset < 8; offset += 3) {
            // With padding, 0 to 600 bytes make 1 to 10 blocks, so odd and even counts both occur
            // with each possible remainder.
            for (std::size_t n = 0; n <= 600; ++n) {
                const char* p = data.data() + offset;
                // ASSERT stops at the first mismatch; EXPECT could print hundreds of failures for
                // one broken engine.
                ASSERT_EQ(sha256_hex_with(engine, p, n), sha256_hex_with(Sha256Engine::Portable, p, n))
                    << "engine " << static_cast<int>(engine) << ", offset " << offset << ", length " << n;
            }
        }
        // 196,685 bytes are 3073 whole blocks and 13 bytes, a long run that ends inside a block.
        const std::string big = pattern(3 * 65536 + 77, 9);
        EXPECT_EQ(sha256_hex_with(engine, big.data(), big.size()),
                  sha256_hex_with(Sha256Engine::Portable, big.data(), big.size()));
    }
}

TEST(Sha256File, MatchesInMemoryDigestAcrossPieceBoundaries) {
    TempDir dir;
    // 65,536 is exactly one read piece; 65,537 leaves one byte for a second
    // read; the last one spans several pieces and ends inside a block.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                          std::size_t{65537}, std::size_t{5 * 65536 + 13}}) {
        // The length is also the seed, so the files differ in content and not only in size.
        const std::string bytes = pattern(n, static_cast<unsigned>(n));
        const std::string path = dir / ("f" + std::to_string(n) + ".bin");
        write_file(path, bytes);
        const std::string digest = sha256_file(path);
        EXPECT_EQ(digest, sha256_hex(bytes.data(), bytes.size())) << n << " bytes";
        ASSERT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
    EXPECT_EQ(sha256_file(dir / "f0.bin"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256File, NonAsciiPathIsOpened) {
    TempDir dir;
    // On Windows a plain narrow open would read these UTF-8 bytes in the active code page and look
    // for another name.
    const std::string path = dir / "Prüfsumme ß.bin";
    write_file(path, "abc");
    EXPECT_EQ(sha256_file(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256File, UnreadableInputGivesEmptyString) {
    TempDir dir;
    // A regular file, so that "plain/below" has a parent that is no folder and cannot be opened.
    write_file(dir / "plain", "x");
    // A folder opens on POSIX but every read fails: that must not pass as
    // the digest of an empty file.
    for (const std::string& path : {dir / "missing.bin", dir / "plain/below", dir.path(), std::string()}) {
        EXPECT_EQ(sha256_file(path), "") << path;
    }
}

}  // namespace
}  // namespace kvr
