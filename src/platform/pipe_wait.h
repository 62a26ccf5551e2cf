#pragma once
// Waiting on a child's output pipe without burning a core or losing speed.
// SDL opens a child's pipes non-blocking; a fixed sleep whenever no data is
// ready caps throughput at one pipe buffer per sleep.

struct SDL_IOStream;

namespace kvr {

/// Blocks until `io` (a child's output stream from SDL_GetProcessOutput) has
/// data to read or has reached its end, or until `timeout_ms` have passed,
/// whichever comes first. Where the stream cannot be waited on, it simply
/// sleeps `timeout_ms`. Returns nothing: the caller reads again either way.
void wait_readable(SDL_IOStream* io, int timeout_ms);

}  // namespace kvr
