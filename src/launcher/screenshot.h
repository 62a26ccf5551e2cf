#pragma once
// Screenshots of the launcher's own window (--shot, --shot-delay).
#include <cstdint>
#include <string>

struct SDL_Window;

namespace kvr {

/// Reads the current back buffer of `window`'s GL context and writes it as a
/// PNG to `path` (top row first). True when the file was written completely.
bool write_shot(SDL_Window* window, const std::string& path);

/// When the shot falls due: the first drawn frame's tick plus the delay.
/// A negative delay counts as 0 (the shot comes as early as the frame rule lets it).
uint64_t shot_due_ms(uint64_t first_frame_ticks, int shot_delay);

/// The frame rule: a shot is taken once, from the sixth drawn frame on
/// (`frames` > 4), at or after the due time.
bool shot_falls_due(bool wanted, bool done, int frames, uint64_t now_ms, uint64_t due_ms);

/// For tests that need a picture between two queued games: how many game runs
/// must have ended before the shot may fall due at all, read from the
/// environment variable KVR_SHOT_AFTER_RUNS (0 when unset or no number). A
/// delay alone would race the start of the first game on a slow machine; the
/// count ties the picture to the games' order instead. Not a user option.
int shot_after_runs_from_env();

}  // namespace kvr
