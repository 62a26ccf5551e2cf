#pragma once
// How long the frame loop waits before the next frame. Vertical sync paces
// the loop where it works; where it does not (Xvfb, VMs, remote desktops) the
// loop must neither draw faster than the display nor draw at full rate while
// nothing changes.
#include <cstdint>

namespace kvr {

struct FramePacing {
    uint64_t frame_ns = 16'666'667;   // one display refresh (60 Hz when unknown)
    uint64_t idle_frame_ms = 250;     // frame interval while nothing changes
    uint64_t stay_awake_ms = 750;     // full rate for this long after the last input event
    uint64_t last_input_ms = 0;       // tick of the last input event
};

/// Refresh period from a display's refresh rate in Hz (<= 0: unknown, 60 Hz).
uint64_t frame_ns_for_rate(float refresh_hz);

/// True when the loop may drop to the idle rate: no input for stay_awake_ms
/// and no work reported by the screens.
bool pacing_idle(const FramePacing& p, uint64_t now_ms, bool work_running);

/// Nanoseconds still to wait so that a frame that started at frame_start_ns
/// lasts at least one refresh period; 0 when the frame already took that long.
uint64_t pacing_rest_ns(const FramePacing& p, uint64_t frame_start_ns, uint64_t now_ns);

}  // namespace kvr
