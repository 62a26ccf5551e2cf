#pragma once
// Which operating system this build targets, for the few rules that differ
// by platform but need no platform code of their own (the Python lookup).

namespace kvr {

#ifdef _WIN32
inline constexpr bool kIsWindows = true;
#else
inline constexpr bool kIsWindows = false;
#endif

}  // namespace kvr
