// The three pages of the Android wizard. They draw the state and call the
// flow's operations when a button is pressed; what they show and allow comes
// from android_page_rules.h.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <string>

#include "collection/project_layout.h"
#include "wizard/android_page_rules.h"
#include "wizard/android_wizard.h"
#include "wizard/page_style.h"

namespace kvr {

namespace {

using namespace android_flow;

constexpr const char* kArea = "Android";
constexpr int kSteps = 3;

// A negative fraction that changes with the time: ImGui's animated bar.
float animated() { return -1.0f * static_cast<float>(ImGui::GetTime()); }

// Draws from top to bottom: check result, missing items, licence, download, buttons. Returns true
// only in the frame in which "Zurück" is pressed.
bool page_tools(AndroidWizard& w, ImFont* font) {
    page_header(font, "Android-Werkzeuge", kArea, 1, kSteps);
    if (w.check_proc) {
        ImGui::ProgressBar(animated(), ImVec2(-1.0f, 0.0f), "Werkzeuge werden geprüft...");
        // Returning here leaves out every button, so this page cannot start a second check or a
        // download while the check still runs.
        return false;
    }
    if (!w.check_error.empty()) wrapped_colored(kRed, "Prüfung fehlgeschlagen: " + w.check_error);
    if (w.check_done && !w.sdk_private && !w.sdk_path.empty())
        wrapped_colored(kGreen, "Android-SDK gefunden: " + w.sdk_path);

    for (size_t i = 0; i < w.missing.size(); ++i) {
        const SetupEvent& m = w.missing[i];
        // The licence has its own box further down. Skipping it leaves a gap in the indices, which
        // does no harm since they only serve as IDs.
        if (m.id == "android-license") continue;
        // All boxes share the child name "tool"; the index keeps their IDs apart.
        ImGui::PushID(static_cast<int>(i));
        // Flattened like the disc boxes: the cursor moves through the box's buttons
        // instead of stopping at the box.
        ImGui::BeginChild("tool", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY |
                              ImGuiChildFlags_NavFlattened);
        colored_text(kRed, "Fehlt: " + m.name);
        wrapped_text(m.hint);
        // The JDK is not among the items that make download_offered true, so its box hands out the
        // hint for the clipboard instead of naming a source.
        if (m.id == "jdk") {
            if (ImGui::SmallButton("Kopieren")) SDL_SetClipboardText(m.hint.c_str());
        } else if (!m.url.empty()) {
            ImGui::TextDisabled("Quelle: %s", m.url.c_str());
        }
        ImGui::EndChild();
        ImGui::PopID();
    }

    if (is_missing(w, "android-license")) {
        wrapped_text("Android-SDK-Lizenz (Google). Bitte lesen; die Pakete werden erst nach der Annahme geladen:");
        // Must be measured here, after the tool boxes: the height left at this point is shared
        // between the licence box and the rows below it.
        const float height = license_box_height(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeightWithSpacing(),
                                                ImGui::GetStyle().ItemSpacing.y, w.scale);
        ImGui::BeginChild("license", ImVec2(0.0f, height), ImGuiChildFlags_Borders);
        // A running request hides an earlier error, and an error hides the text, so exactly one of
        // the three is shown.
        if (w.license_proc)
            ImGui::TextUnformatted("Lizenztext wird geladen...");
        else if (!w.license_error.empty())
            wrapped_colored(kRed, w.license_error);
        else
            wrapped_text(w.license_text);
        ImGui::EndChild();
    }

    // The bar with "Abbrechen" and the download button exclude each other. The outcome of the last
    // attempt appears only once nothing runs and a download is offered again.
    if (downloads_running(w)) {
        const std::string text = fetch_text(w);
        ImGui::ProgressBar(fetch_fraction(w), ImVec2(-1.0f, 0.0f), text.c_str());
        if (ImGui::Button("Abbrechen")) cancel_downloads(w);
    } else if (download_offered(w)) {
        if (w.fetch_cancelled) ImGui::TextDisabled("Abgebrochen.");
        if (!w.fetch_error.empty()) wrapped_colored(kRed, w.fetch_error);
        ImGui::BeginDisabled(!download_enabled(w));
        // The label carries the size; the ID stays the same.
        if (ImGui::Button((download_label(w) + "##download").c_str())) start_downloads(w);
        ImGui::EndDisabled();
    }

    ImGui::Spacing();
    // Remembered instead of returned at once, so that the rest of the row is still drawn and both
    // EndDisabled calls are reached.
    bool leave = false;
    ImGui::BeginDisabled(!tools_row_enabled(w));
    if (ImGui::Button("Zurück")) leave = true;
    ImGui::SameLine();
    if (ImGui::Button("Erneut prüfen")) start_check(w);
    ImGui::SameLine();
    // Nested inside the row's own block: ImGui lets an inner block disable more but never
    // re-enable, and each Begin needs its End.
    ImGui::BeginDisabled(!tools_next_enabled(w));
    if (ImGui::Button("Weiter")) android_goto(w, AndroidStep::Build);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    return leave;
}

// Returns nothing because no button here leaves the wizard; "Zurück" only goes to the tools step.
void page_build(AndroidWizard& w, ImFont* font) {
    page_header(font, "APK bauen", kArea, 2, kSteps);
    wrapped_text("In die APK kommen die am PC eingerichteten Spiele, gebaut für Handys mit 64-Bit-ARM "
                 "(arm64-v8a). Das dauert etwa so lange wie das Bauen am PC.");
    // Read once, so that the bars and the buttons of one frame agree even if a click in between
    // starts or ends a build.
    const bool running = w.build_proc != nullptr;
    // Without any disc there is nothing to estimate, and the line is left out.
    if (any_disc(w)) {
        const std::string space = space_text(w);
        if (space_short(w))
            colored_text(kRed, space);
        else
            ImGui::TextDisabled("%s", space.c_str());
    }
    for (size_t i = 0; i < w.games.size(); ++i) {
        const AndroidGame& g = w.games[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TextUnformatted(g.title.c_str());
        if (g.has_disc) {
            const BuildBar bar = build_bar(g, running);
            ImGui::ProgressBar(bar.indeterminate ? animated() : bar.fraction, ImVec2(-1.0f, 0.0f), bar.text.c_str());
        } else {
            ImGui::SameLine();
            colored_text(kRed, disc_missing_text(g));
        }
        ImGui::PopID();
    }

    // A successful build shows no message here. A cancelled one also passes this test when its
    // exit code is not 0, and then gets its own wording.
    if (w.build_finished && w.build_exit != 0) {
        colored_text(kRed, w.build_cancelled ? "Abgebrochen." : "Das Bauen ist fehlgeschlagen.");
        if (!w.build_error.empty()) wrapped_text(w.build_error);
        if (offer_hash_retry(w)) {
            wrapped_text("Die Disc passt nicht zur bekannten Prüfsumme (eigener Dump?).");
            if (ImGui::Button("Trotzdem versuchen")) retry_build_without_hash_check(w);
            // Puts the log path beside the retry button; without the offer the path stands on a
            // line of its own.
            ImGui::SameLine();
        }
        ImGui::TextDisabled("%s", build_log_text(w).c_str());
    }

    // While a build runs, "Abbrechen" is the only button, so the page offers no way to another
    // step until the process is gone.
    if (!running) {
        if (ImGui::Button("Zurück")) android_goto(w, AndroidStep::Tools);
        ImGui::SameLine();
        ImGui::BeginDisabled(!any_disc(w));
        if (ImGui::Button(w.build_finished ? "Erneut bauen" : "Bauen")) start_build(w);
        ImGui::EndDisabled();
    } else if (ImGui::Button("Abbrechen")) {
        cancel_build(w);
    }
    // Either branch above has drawn at least one button, so the checkbox always has a row to join.
    ImGui::SameLine();
    ImGui::Checkbox("Details anzeigen", &w.show_details);
    if (w.show_details) {
        // A size of 0 takes all the room left in the window, which is why the log comes last.
        ImGui::BeginChild("log", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar);
        // Measured before the new lines: a view the user scrolled up stays put.
        const bool follow = log_follows(ImGui::GetScrollY(), ImGui::GetScrollMaxY());
        for (const auto& line : w.log) ImGui::TextUnformatted(line.c_str());
        // Must follow the last line: it scrolls to the current cursor position and aligns it with
        // the bottom edge of the view.
        if (follow) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }
}

// Returns true only for "Zur Startseite"; "Zurück" stays inside the wizard and goes to the build
// step.
bool page_phone(AndroidWizard& w, ImFont* font) {
    page_header(font, "Aufs Handy", kArea, 3, kSteps);
    // Asked anew in each frame, so the page falls back to this short form if the file disappears.
    // The return skips everything that needs an APK.
    if (!apk_ready(w)) {
        colored_text(kRed, "Noch keine APK gebaut.");
        if (ImGui::Button("Zurück")) android_goto(w, AndroidStep::Build);
        return false;
    }
    wrapped_colored(kGreen, "APK fertig: " + apk_file(w));
    if (ImGui::Button("Ordner öffnen")) {
        const std::string url = "file://" + w.root + "/" + layout::kAndroidOut;
        SDL_OpenURL(url.c_str());
    }
    ImGui::Spacing();
    wrapped_text("So kommt sie aufs Handy: Die APK-Datei aufs Handy kopieren (Kabel, Cloud oder Nachricht an dich "
                 "selbst), dort die Installation aus unbekannten Quellen erlauben und die Datei antippen. Die "
                 "Disc-Datei(en) ebenfalls aufs Handy kopieren: Die App fragt beim ersten Start danach und kopiert sie "
                 "in ihren Speicher (.chd spart Platz).");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextUnformatted("Per USB installieren (USB-Debugging am Handy eingeschaltet):");
    ImGui::BeginDisabled(!device_search_enabled(w));
    if (ImGui::Button("Geräte suchen")) start_devices(w);
    ImGui::EndDisabled();
    if (!w.devices_error.empty()) wrapped_colored(kRed, w.devices_error);
    // The hint waits for the end of the search, whereas an error is shown whenever there is one.
    if (w.devices_done && !w.device_hint.empty()) wrapped_text(w.device_hint);
    for (size_t i = 0; i < w.device_events.size(); ++i) {
        const SetupEvent& d = w.device_events[i];
        // Keeps the "Installieren" buttons apart, which all carry the same label.
        ImGui::PushID(static_cast<int>(i));
        ImGui::Text("Gerät %s", d.serial.c_str());
        ImGui::SameLine();
        // Only this state gets an install button; any other shows the hint that came with the
        // device.
        if (d.state == "device") {
            // Blocks the button of every device, not just the chosen one, so one installation runs
            // at a time.
            ImGui::BeginDisabled(w.install_proc != nullptr);
            if (ImGui::Button("Installieren")) start_install(w, d.serial);
            ImGui::EndDisabled();
        } else {
            colored_text(kRed, d.hint);
        }
        ImGui::PopID();
    }
    if (w.install_proc) ImGui::ProgressBar(animated(), ImVec2(-1.0f, 0.0f), "Wird installiert...");
    if (!w.install_message.empty()) wrapped_colored(w.install_ok ? kGreen : kRed, w.install_message);
    ImGui::Spacing();
    ImGui::Separator();
    bool leave = false;
    // Neither way off the page works during an installation, so the wizard is not shut down from
    // here in the middle of one.
    ImGui::BeginDisabled(w.install_proc != nullptr);
    if (ImGui::Button("Zurück")) android_goto(w, AndroidStep::Build);
    ImGui::SameLine();
    if (ImGui::Button("Zur Startseite")) leave = true;
    ImGui::EndDisabled();
    return leave;
}

}  // namespace

bool android_draw(AndroidWizard& wizard, ImFont* font) {
    // Comes before the switch, so the step and the state drawn are those of this frame.
    android_flow::frame_update(wizard);
    switch (wizard.step) {
        case AndroidStep::Tools: return page_tools(wizard, font);
        case AndroidStep::Build: page_build(wizard, font); return false;
        case AndroidStep::Phone: return page_phone(wizard, font);
    }
    // Reached only if step holds none of the listed values; the wizard then stays open and draws
    // no page.
    return false;
}

}  // namespace kvr
