#pragma once
// SHA-256 (FIPS 180-4) as 64 lower-case hex digits. Re-entrant: all hashing
// state lives on the caller's stack. Uses the CPU's SHA instructions when it
// has them; every code path gives the same digest.
#include <cstddef>
#include <string>

namespace kvr {

/// Digest of `length` bytes at `data` (length 0: digest of the empty message).
std::string sha256_hex(const void* data, std::size_t length);

/// Digest of the whole file at the UTF-8 `path`, read in 64 KiB pieces; an
/// empty string when the file cannot be opened or a read fails.
std::string sha256_file(const std::string& path);

/// Which block function the digests use. Exposed so that tests and
/// benchmarks can check that all of them give the same results. Auto picks
/// the fastest one this CPU has.
enum class Sha256Engine {
    Auto,
    Portable,  ///< plain C++
    Vector,    ///< x86 AVX2 + BMI2: vector message schedule, scalar rounds
    CpuSha,    ///< x86 SHA extensions
};

/// True when this CPU can run `engine` (Auto and Portable always).
bool sha256_engine_available(Sha256Engine engine);

/// sha256_hex with a chosen engine; an engine the CPU cannot run falls back
/// to Portable.
std::string sha256_hex_with(Sha256Engine engine, const void* data, std::size_t length);

}  // namespace kvr
