#pragma once
// What the Android wizard's pages show and allow, as plain functions of the
// state: labels, enable rules, progress bars, sizes. No ImGui here, so the
// rules are tested without a window; android_pages.cpp only draws them.
#include <cstdint>
#include <string>

#include "wizard/android_flow.h"

namespace kvr::android_flow {

/// The phase names of the build page: "android" is "APK wird gepackt", the
/// rest as the PC build names them (setup/phase_label.h).
std::string phase_label(const std::string& phase);

/// printf into the 96-byte buffer of a bar's text (at most 95 characters).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string bar_text(const char* format, ...);

// ---- tools page

/// A download step runs or more are queued.
bool downloads_running(const AndroidWizard& w);
/// "Zurück", "Erneut prüfen" and "Weiter" can be pressed: no download step
/// and no licence request runs.
bool tools_row_enabled(const AndroidWizard& w);
/// "Weiter": tools_row_enabled and the last check exited with 0.
bool tools_next_enabled(const AndroidWizard& w);
/// The download button is offered: no download runs and the SDK or the SDL3
/// sources are missing.
bool download_offered(const AndroidWizard& w);
/// The download button can be pressed: not while the licence is missing and
/// its SHA-1 is unknown (there would be nothing to accept).
bool download_enabled(const AndroidWizard& w);
/// "Lizenz annehmen und herunterladen" (licence missing) or "Herunterladen",
/// with " (N MB)" when the missing items' sizes add up to S > 0, N = (S + 500000) / 1000000.
std::string download_label(const AndroidWizard& w);
/// "%s: %.0f / %.0f MB" with the item ("Start" while unknown) and the bytes.
std::string fetch_text(const AndroidWizard& w);
/// fetch_done / fetch_total, 0 while the total is below 1.
float fetch_fraction(const AndroidWizard& w);
/// The licence box: the available height less two button rows and one item
/// spacing, but at least 100 x scale.
float license_box_height(float avail_y, float frame_height_with_spacing, float item_spacing_y, float scale);

// ---- build page

/// A bar of the build page: text and fraction, or an animated bar.
struct BuildBar {
    std::string text;
    float fraction = 0.0f;
    bool indeterminate = false;
};
BuildBar build_bar(const AndroidGame& g, bool build_running);
/// At least one game has its disc: "Bauen" can be pressed.
bool any_disc(const AndroidWizard& w);
/// "Platzbedarf etwa %.1f GB, frei %.1f GB" for the games with a disc.
std::string space_text(const AndroidWizard& w);
/// The free space is below the estimate (the space line turns red).
bool space_short(const AndroidWizard& w);
/// "Disc fehlt (%s), wird nicht gebaut".
std::string disc_missing_text(const AndroidGame& g);
/// The failed build offers "Trotzdem versuchen": exit 3 and no skip yet.
bool offer_hash_retry(const AndroidWizard& w);
/// "Log: <root>/play/android/build.log".
std::string build_log_text(const AndroidWizard& w);
/// The log view stays at the end: it was within 4 pixels of it.
bool log_follows(float scroll_y, float scroll_max_y);

// ---- phone page

/// The APK of apk_file() is there as a regular file.
bool apk_ready(const AndroidWizard& w);
/// "Geräte suchen" can be pressed: no search and no installation runs.
bool device_search_enabled(const AndroidWizard& w);

}  // namespace kvr::android_flow
