#include "download/sha256.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVR_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kvr {
namespace {

using BlockFn = void (*)(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);

constexpr std::size_t kBlock = 64;
constexpr std::size_t kFilePiece = 65536;

alignas(64) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kInitial[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// One round. `bc` holds b ^ c on entry; the round leaves a ^ b in `ab`, which
// is the next round's b ^ c, so Maj costs two operations instead of four.
// Ch is written as two disjoint ANDs, which BMI turns into and + andn.
#define KVR_SHA_ROUND(a, b, c, d, e, f, g, h, wk, bc, ab)                              \
    do {                                                                               \
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +        \
                                 ((e & f) + (~e & g)) + (wk);                          \
        ab = a ^ b;                                                                    \
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((ab & bc) ^ b); \
        d += t1;                                                                       \
        h = t1 + t2;                                                                   \
    } while (0)

#define KVR_SHA_EIGHT_ROUNDS(W, i)                                                     \
    KVR_SHA_ROUND(a, b, c, d, e, f, g, h, W((i) + 0), x, y);                           \
    KVR_SHA_ROUND(h, a, b, c, d, e, f, g, W((i) + 1), y, x);                           \
    KVR_SHA_ROUND(g, h, a, b, c, d, e, f, W((i) + 2), x, y);                           \
    KVR_SHA_ROUND(f, g, h, a, b, c, d, e, W((i) + 3), y, x);                           \
    KVR_SHA_ROUND(e, f, g, h, a, b, c, d, W((i) + 4), x, y);                           \
    KVR_SHA_ROUND(d, e, f, g, h, a, b, c, W((i) + 5), y, x);                           \
    KVR_SHA_ROUND(c, d, e, f, g, h, a, b, W((i) + 6), x, y);                           \
    KVR_SHA_ROUND(b, c, d, e, f, g, h, a, W((i) + 7), y, x)

// A block's working variables are added into the hash state.
inline void add_to_state(std::uint32_t* state, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                         std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t h) {
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Plain C++ rounds: the whole message schedule first, then 64 rounds with
// the working variables renamed by the macro instead of moved.
void blocks_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    while (blocks--) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        std::uint32_t x = b ^ c, y = 0;
#define KVR_SHA_PORTABLE_W(i) (kRound[i] + w[i])
        for (int i = 0; i < 64; i += 8) {
            KVR_SHA_EIGHT_ROUNDS(KVR_SHA_PORTABLE_W, i);
        }
#undef KVR_SHA_PORTABLE_W

        add_to_state(state, a, b, c, d, e, f, g, h);
        data += kBlock;
    }
}

#ifdef KVR_SHA256_X86

bool cpu_has_sha() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The SHA extensions work on the state split as ABEF and CDGH; each
// sha256rnds2 does two rounds with the message words plus constants in the
// low half of its third operand.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_cpu_sha(std::uint32_t* state,
                                                                 const std::uint8_t* data,
                                                                 std::size_t blocks) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                   // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);             // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);     // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);          // CDGH

    while (blocks--) {
        const __m128i save0 = state0;
        const __m128i save1 = state1;
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i m;
            if (g < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)),
                                     byte_swap);
            } else {
                // w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16], four words at a time.
                m = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
                m = _mm_add_epi32(m, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                m = _mm_sha256msg2_epu32(m, w[(g + 3) & 3]);
            }
            w[g & 3] = m;
            __m128i k = _mm_add_epi32(m, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, k);
        }
        state0 = _mm_add_epi32(state0, save0);
        state1 = _mm_add_epi32(state1, save1);
        data += kBlock;
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);                // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);             // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);          // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);             // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

bool cpu_has_avx2() {
    // __builtin_cpu_supports also checks that the OS saves the AVX registers.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

// 64 rounds over message words that already include the round constants.
__attribute__((target("avx2,bmi,bmi2"))) inline void rounds_bmi2(std::uint32_t* state, const std::uint32_t* wk) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    std::uint32_t x = b ^ c, y = 0;
#define KVR_SHA_VECTOR_W(i) wk[i]
#pragma GCC unroll 8
    for (int i = 0; i < 64; i += 8) {
        KVR_SHA_EIGHT_ROUNDS(KVR_SHA_VECTOR_W, i);
    }
#undef KVR_SHA_VECTOR_W
    add_to_state(state, a, b, c, d, e, f, g, h);
}

__attribute__((target("avx2"))) inline __m256i rotr_v(__m256i x, int n) {
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

// w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16] for the four words of
// group g (g >= 4), in both 128-bit lanes at once. s1 needs w[t-2]: words 2,3
// of the previous group for the first two new words, the first two new words
// for the other two.
__attribute__((target("avx2"))) inline __m256i schedule_group(const __m256i* grp, int g) {
    const __m256i w16 = grp[g & 3];
    const __m256i w15 = _mm256_alignr_epi8(grp[(g + 1) & 3], grp[g & 3], 4);
    const __m256i w7 = _mm256_alignr_epi8(grp[(g + 3) & 3], grp[(g + 2) & 3], 4);
    const __m256i s0 =
        _mm256_xor_si256(_mm256_xor_si256(rotr_v(w15, 7), rotr_v(w15, 18)), _mm256_srli_epi32(w15, 3));
    const __m256i base = _mm256_add_epi32(_mm256_add_epi32(w16, s0), w7);
    const __m256i prev = _mm256_shuffle_epi32(grp[(g + 3) & 3], 0xEE);
    const __m256i s1a =
        _mm256_xor_si256(_mm256_xor_si256(rotr_v(prev, 17), rotr_v(prev, 19)), _mm256_srli_epi32(prev, 10));
    const __m256i first = _mm256_add_epi32(base, s1a);
    const __m256i next = _mm256_shuffle_epi32(first, 0x40);
    const __m256i s1b =
        _mm256_xor_si256(_mm256_xor_si256(rotr_v(next, 17), rotr_v(next, 19)), _mm256_srli_epi32(next, 10));
    return _mm256_blend_epi32(first, _mm256_add_epi32(base, s1b), 0xCC);
}

/// Adds the round constants of group g and stores lane 0 / lane 1 as the
/// words of the first / second block.
__attribute__((target("avx2"))) inline void store_group(std::uint32_t (*wk)[64], __m256i m, int g) {
    const __m256i k =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
    const __m256i v = _mm256_add_epi32(m, k);
    _mm_store_si128(reinterpret_cast<__m128i*>(&wk[0][4 * g]), _mm256_castsi256_si128(v));
    _mm_store_si128(reinterpret_cast<__m128i*>(&wk[1][4 * g]), _mm256_extracti128_si256(v, 1));
}

// Without SHA instructions the message schedule is the part that vector
// registers speed up: it is computed for two blocks at once (one per 128-bit
// lane), interleaved with the scalar rounds of the first block so that both
// kinds of work overlap; the second block's rounds then run on the stored
// words. The rounds use BMI rotates and and-not.
__attribute__((target("avx2,bmi,bmi2"))) void blocks_avx2(std::uint32_t* state, const std::uint8_t* data,
                                                          std::size_t blocks) {
    const __m256i byte_swap =
        _mm256_broadcastsi128_si256(_mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
    alignas(32) std::uint32_t wk[2][64];
    while (blocks > 0) {
        // With one block left, lane 1 repeats it and its result is unused.
        const std::uint8_t* second = blocks >= 2 ? data + kBlock : data;
        __m256i grp[4];
        for (int g = 0; g < 4; ++g) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 16 * g));
            grp[g] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), byte_swap);
            store_group(wk, grp[g], g);
        }

        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        std::uint32_t x = b ^ c, y = 0;
        const std::uint32_t* w0 = wk[0];
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) {
            KVR_SHA_ROUND(a, b, c, d, e, f, g, h, w0[i + 0], x, y);
            KVR_SHA_ROUND(h, a, b, c, d, e, f, g, w0[i + 1], y, x);
            KVR_SHA_ROUND(g, h, a, b, c, d, e, f, w0[i + 2], x, y);
            KVR_SHA_ROUND(f, g, h, a, b, c, d, e, w0[i + 3], y, x);
            if (i < 48) {
                const int next = i / 4 + 4;
                grp[next & 3] = schedule_group(grp, next);
                store_group(wk, grp[next & 3], next);
            }
            KVR_SHA_ROUND(e, f, g, h, a, b, c, d, w0[i + 4], x, y);
            KVR_SHA_ROUND(d, e, f, g, h, a, b, c, w0[i + 5], y, x);
            KVR_SHA_ROUND(c, d, e, f, g, h, a, b, w0[i + 6], x, y);
            KVR_SHA_ROUND(b, c, d, e, f, g, h, a, w0[i + 7], y, x);
            if (i < 48) {
                const int next = i / 4 + 5;
                grp[next & 3] = schedule_group(grp, next);
                store_group(wk, grp[next & 3], next);
            }
        }
        add_to_state(state, a, b, c, d, e, f, g, h);

        if (blocks >= 2) {
            rounds_bmi2(state, wk[1]);
            data += 2 * kBlock;
            blocks -= 2;
        } else {
            data += kBlock;
            blocks -= 1;
        }
    }
}

#else

bool cpu_has_sha() { return false; }
bool cpu_has_avx2() { return false; }

#endif

BlockFn pick(Sha256Engine engine) {
#ifdef KVR_SHA256_X86
    // The CPU does not change while we run; asking once is enough and the
    // initialisation of a function-local static is thread-safe.
    static const bool has_sha = cpu_has_sha();
    static const bool has_avx2 = cpu_has_avx2();
    switch (engine) {
    case Sha256Engine::Auto:
        if (has_sha) return blocks_cpu_sha;
        if (has_avx2) return blocks_avx2;
        break;
    case Sha256Engine::CpuSha:
        if (has_sha) return blocks_cpu_sha;
        break;
    case Sha256Engine::Vector:
        if (has_avx2) return blocks_avx2;
        break;
    case Sha256Engine::Portable:
        break;
    }
#else
    (void)engine;
#endif
    return blocks_portable;
}

// One digest in progress. Full blocks of the input are compressed where they
// stand; only a partial block is copied into `buffer`.
struct Hasher {
    BlockFn blocks;
    std::uint32_t state[8];
    std::uint8_t buffer[kBlock];
    std::size_t buffered = 0;
    std::uint64_t total = 0;

    explicit Hasher(BlockFn fn) : blocks(fn) { std::memcpy(state, kInitial, sizeof state); }

    void update(const std::uint8_t* p, std::size_t n) {
        total += n;
        if (buffered > 0) {
            const std::size_t take = std::min(n, kBlock - buffered);
            std::memcpy(buffer + buffered, p, take);
            buffered += take;
            p += take;
            n -= take;
            if (buffered < kBlock) return;
            blocks(state, buffer, 1);
            buffered = 0;
        }
        if (n >= kBlock) {
            blocks(state, p, n / kBlock);
            p += n / kBlock * kBlock;
            n %= kBlock;
        }
        if (n > 0) {
            std::memcpy(buffer, p, n);
            buffered = n;
        }
    }

    std::string finish() {
        const std::uint64_t bits = total * 8;
        std::uint8_t pad[2 * kBlock] = {0x80};
        // 0x80, zeros, then the 8-byte length, ending on a block boundary.
        const std::size_t pad_len = (buffered < 56 ? 56 - buffered : 120 - buffered) + 8;
        for (int i = 0; i < 8; ++i) pad[pad_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
        const std::uint64_t keep_total = total;
        update(pad, pad_len);
        total = keep_total;

        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex(64, '0');
        for (int i = 0; i < 8; ++i) {
            for (int nib = 0; nib < 8; ++nib) {
                hex[static_cast<std::size_t>(i * 8 + nib)] = kDigits[(state[i] >> (28 - 4 * nib)) & 0xF];
            }
        }
        return hex;
    }
};

}  // namespace

bool sha256_engine_available(Sha256Engine engine) {
    switch (engine) {
    case Sha256Engine::CpuSha: return cpu_has_sha();
    case Sha256Engine::Vector: return cpu_has_avx2();
    default: return true;
    }
}

std::string sha256_hex_with(Sha256Engine engine, const void* data, std::size_t length) {
    Hasher h(pick(engine));
    if (length > 0) h.update(static_cast<const std::uint8_t*>(data), length);
    return h.finish();
}

std::string sha256_hex(const void* data, std::size_t length) {
    return sha256_hex_with(Sha256Engine::Auto, data, length);
}

std::string sha256_file(const std::string& path) {
    try {
        std::ifstream in(fs_path(path), std::ios::binary);
        if (!in.is_open()) return {};
        std::vector<char> piece(kFilePiece);
        Hasher h(pick(Sha256Engine::Auto));
        while (in) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const std::streamsize got = in.gcount();
            if (got > 0) h.update(reinterpret_cast<const std::uint8_t*>(piece.data()), static_cast<std::size_t>(got));
        }
        // A short read at the end of the file sets eof and fail; a failing
        // read(2) underneath (a folder, an I/O error) sets bad.
        if (in.bad() || !in.eof()) return {};
        return h.finish();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kvr
