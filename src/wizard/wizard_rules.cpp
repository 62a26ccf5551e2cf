/*
 * Answers what the wizard's pages may offer and show, from values it reads and does not change.
 * The button rules build on one another: build_enabled uses slot_buildable, buildable_count and
 * root_passes, while tools_next_enabled and tools_status share tools_blocked. A changed condition
 * in a small rule therefore moves the larger ones with it.
 */
#include "wizard/wizard_flow.h"

#include "setup/phase_label.h"

#include <cstdio>

namespace kvr {

namespace {

// Within this many pixels of its end the log view counts as scrolled to the end.
constexpr float kFollowSlackPx = 4.0f;

}  // namespace

bool root_passes(const RootCheck& c) { return c.writable && !c.too_long && !c.low_space && !c.bad_chars; }

bool slot_buildable(const DiscSlot& s) {
    return s.status == DiscStatus::Recognized || s.status == DiscStatus::Deferred ||
           (s.status == DiscStatus::UnknownImage && s.accept);
}

int buildable_count(const Wizard& w) {
    int n = 0;
    for (const auto& s : w.slots) n += slot_buildable(s) ? 1 : 0;
    return n;
}

bool tools_blocked(const Wizard& w) {
    for (const auto& e : w.tool_events)
        if (e.blocking) return true;
    return false;
}

bool toolchain_missing(const Wizard& w) {
    for (const auto& e : w.tool_events)
        if (e.id == "toolchain") return true;
    return false;
}

bool tools_next_enabled(const Wizard& w) {
    return !w.python.empty() && !w.tools_check && w.tools_done && w.tools_error.empty() && !tools_blocked(w) &&
           w.tools_exit == 0 && root_passes(w.root_check) && !w.toolchain_fetch;
}

bool build_enabled(const Wizard& w) {
    if (w.scan.running) return false;  // its findings are about to fill the slots
    // An empty slot does not hold the build back, but a filled one that cannot be built does, even
    // when another slot is ready.
    for (const auto& s : w.slots)
        if (s.status != DiscStatus::None && !slot_buildable(s)) return false;
    return buildable_count(w) > 0 && root_passes(w.root_check);
}

// A stored value below 1 means every core. With 8 cores, 0 shows as 8, and jobs_from_slider turns
// 8 back into 0.
int jobs_slider_value(int jobs, int cores) { return jobs < 1 ? cores : jobs; }

int jobs_from_slider(int value, int cores) { return value == cores ? 0 : value; }

BarView build_bar(const GameProgress& p, bool running) {
    BarView b;
    b.overlay = phase_label(p.phase);
    // The test for total keeps the division off zero; 3 of 4 gives the fraction 0.75 and an
    // overlay ending in "3/4".
    if (p.phase == "build" && p.total > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d/%d", b.overlay.c_str(), p.done, p.total);
        b.overlay = text;
        b.fraction = static_cast<float>(static_cast<double>(p.done) / static_cast<double>(p.total));
        return b;
    }
    if (p.phase == "done") {
        b.fraction = 1.0f;
    } else if (running && !p.phase.empty()) {
        b.animated = true;
    }
    return b;
}

BarView toolchain_bar(std::int64_t done, std::int64_t total) {
    BarView b;
    // 50 of 200 bytes gives 0.25; once done reaches total the bar turns to unpacking, and a total
    // below 1 leaves the fraction at its default.
    if (total >= 1 && done < total) {
        b.fraction = static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
        b.overlay = "Herunterladen...";
    } else if (total >= 1) {
        b.animated = true;
        b.overlay = "Entpacken...";
    } else {
        b.overlay = "Herunterladen...";
    }
    return b;
}

// With a maximum of 100, a position of 96 still follows and 95 does not.
bool log_follows(float scroll_y, float scroll_max_y) { return scroll_y >= scroll_max_y - kFollowSlackPx; }

ToolsStatus tools_status(const Wizard& w) {
    if (!w.tools_done) return ToolsStatus::NotStarted;
    if (!w.tools_error.empty()) return ToolsStatus::CheckFailed;
    // Events that do not block still count as AllThere when the check exited with 0.
    if (w.tool_events.empty() || (!tools_blocked(w) && w.tools_exit == 0)) return ToolsStatus::AllThere;
    return ToolsStatus::None;
}

}  // namespace kvr
