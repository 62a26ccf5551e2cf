/*
 * Turns the wizard's state into the texts, fractions and yes/no answers its pages need, without
 * changing that state. Nothing is cached: a call works from its arguments, so the functions can be
 * called in any order within a frame. The enable rules build on each other, with "Weiter" adding
 * the check's result to the rule of its button row, and the download offer starting from
 * downloads_running. The space text and the space warning share one estimate, so the figure shown
 * and its colour follow the same rule.
 */
#include "wizard/android_page_rules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "collection/project_layout.h"
#include "setup/phase_label.h"
#include "setup/setup_logic.h"

namespace kvr::android_flow {

std::string phase_label(const std::string& phase) {
    if (phase == "android") return "APK wird gepackt";
    // The qualified name is needed: inside this namespace a plain phase_label would call this
    // function again without end.
    return kvr::phase_label(phase);
}

std::string bar_text(const char* format, ...) {
    char buf[96];
    va_list args;
    va_start(args, format);
    // The size given here bounds the write, so an overlong label loses its end instead of running
    // past buf.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// The queue counts as well, so the moment between two steps, with no process but entries waiting,
// still shows as running.
bool downloads_running(const AndroidWizard& w) { return w.fetch_proc || !w.fetch_queue.empty(); }

bool tools_row_enabled(const AndroidWizard& w) { return !w.fetch_proc && !w.license_proc; }

bool tools_next_enabled(const AndroidWizard& w) { return tools_row_enabled(w) && w.check_exit == 0; }

bool download_offered(const AndroidWizard& w) {
    return !downloads_running(w) && (is_missing(w, "android-sdk") || is_missing(w, "sdl3-source"));
}

bool download_enabled(const AndroidWizard& w) {
    return !(is_missing(w, "android-license") && w.license_sha1.empty());
}

std::string download_label(const AndroidWizard& w) {
    std::string label = is_missing(w, "android-license") ? "Lizenz annehmen und herunterladen" : "Herunterladen";
    std::int64_t sum = 0;
    for (const auto& m : w.missing) sum += m.size;
    // Rounds to the nearest million bytes: a sum of 1499999 gives 1 MB, 1500000 gives 2 MB.
    if (sum > 0) label += " (" + std::to_string((sum + 500000) / 1000000) + " MB)";
    return label;
}

std::string fetch_text(const AndroidWizard& w) {
    return bar_text("%s: %.0f / %.0f MB", w.fetch_label.empty() ? "Start" : w.fetch_label.c_str(),
                    static_cast<double>(w.fetch_done) / 1000000.0, static_cast<double>(w.fetch_total) / 1000000.0);
}

float fetch_fraction(const AndroidWizard& w) {
    if (w.fetch_total < 1) return 0.0f;
    return static_cast<float>(static_cast<double>(w.fetch_done) / static_cast<double>(w.fetch_total));
}

float license_box_height(float avail_y, float frame_height_with_spacing, float item_spacing_y, float scale) {
    // With a row of 27, a spacing of 4 and scale 1, a height of 400 leaves 342; a height of 120
    // would leave 62 and is raised to 100.
    return std::max(avail_y - (2.0f * frame_height_with_spacing + item_spacing_y), 100.0f * scale);
}

BuildBar build_bar(const AndroidGame& g, bool build_running) {
    BuildBar bar;
    const std::string label = phase_label(g.phase);
    // Done 12 of 48 gives "12/48" and 0.25. A total of 0 skips this branch, which avoids the
    // division and leaves the animated bar for a running build.
    if (g.phase == "build" && g.total > 0) {
        bar.text = bar_text("%s %d/%d", label.c_str(), g.done, g.total);
        bar.fraction = static_cast<float>(g.done) / static_cast<float>(g.total);
        return bar;
    }
    // A game without a phase, or one whose build stopped midway, keeps the defaults: an empty,
    // still bar.
    bar.text = bar_text("%s", label.c_str());
    if (g.phase == "done")
        bar.fraction = 1.0f;
    else if (build_running && !g.phase.empty())
        bar.indeterminate = true;
    return bar;
}

bool any_disc(const AndroidWizard& w) {
    return std::any_of(w.games.begin(), w.games.end(), [](const AndroidGame& g) { return g.has_disc; });
}

namespace {

std::uint64_t need_bytes(const AndroidWizard& w) {
    std::vector<std::string> ids;
    for (const auto& g : w.games)
        if (g.has_disc) ids.push_back(g.id);
    return android_need_bytes(w.root, ids);
}

}  // namespace

std::string space_text(const AndroidWizard& w) {
    return bar_text("Platzbedarf etwa %.1f GB, frei %.1f GB", static_cast<double>(need_bytes(w)) / 1e9,
                    static_cast<double>(w.free_bytes) / 1e9);
}

// Free space exactly equal to the estimate counts as enough.
bool space_short(const AndroidWizard& w) { return w.free_bytes < need_bytes(w); }

std::string disc_missing_text(const AndroidGame& g) { return "Disc fehlt (" + g.disc + "), wird nicht gebaut"; }

bool offer_hash_retry(const AndroidWizard& w) {
    // Once skip_hash_check is set, another exit 3 no longer offers the same retry.
    return w.build_finished && w.build_exit == 3 && !w.skip_hash_check;
}

std::string build_log_text(const AndroidWizard& w) { return "Log: " + w.root + "/" + layout::kAndroidBuildLog; }

// A log shorter than its view has both values at 0 and therefore follows.
bool log_follows(float scroll_y, float scroll_max_y) { return scroll_y >= scroll_max_y - 4.0f; }

bool apk_ready(const AndroidWizard& w) { return path_is_file(apk_file(w)); }

bool device_search_enabled(const AndroidWizard& w) { return !w.devices_proc && !w.install_proc; }

}  // namespace kvr::android_flow
