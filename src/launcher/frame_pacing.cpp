/*
 * Stateless arithmetic on tick values the caller supplies: milliseconds for the idle test,
 * nanoseconds for the remaining wait.
 */
#include "launcher/frame_pacing.h"

namespace kvr {

uint64_t frame_ns_for_rate(float refresh_hz) {
    // The negated comparison also sends NaN to 60 Hz, and so does exactly 1.0.
    if (!(refresh_hz > 1.0f)) refresh_hz = 60.0f;
    return static_cast<uint64_t>(1e9 / refresh_hz);
}

bool pacing_idle(const FramePacing& p, uint64_t now_ms, bool work_running) {
    if (work_running) return false;
    return now_ms >= p.last_input_ms + p.stay_awake_ms;
}

uint64_t pacing_rest_ns(const FramePacing& p, uint64_t frame_start_ns, uint64_t now_ns) {
    if (now_ns < frame_start_ns) return 0;
    const uint64_t spent = now_ns - frame_start_ns;
    return spent >= p.frame_ns ? 0 : p.frame_ns - spent;
}

}  // namespace kvr
