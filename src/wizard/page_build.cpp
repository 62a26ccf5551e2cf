// The build page: a bar per game, the outcome, the log.
#include <imgui.h>

#include "wizard/page_style.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"

namespace kvr {

namespace {

// The child takes all the room left, so nothing may be drawn below it; draw_build_page calls this
// last.
void draw_log(const Wizard& w) {
    ImGui::BeginChild("log", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar);
    // Measured before the new lines go in: a view at its end follows them.
    const bool follow = log_follows(ImGui::GetScrollY(), ImGui::GetScrollMaxY());
    // Passing the end spares ImGui the search for a terminator and draws the line at its full
    // length.
    for (const std::string& line : w.log) ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
    if (follow) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

// After "Fehlerbericht speichern": what the report holds is listed first,
// then saved on request; afterwards where it lies, with "Ordner öffnen".
void draw_report(Wizard& w, WizardEvents& out) {
    // An empty report means that none is waiting to be saved: what remains to show is the path of
    // a saved one, an error, or nothing at all.
    if (w.report.empty()) {
        if (!w.report_path.empty()) {
            wrapped_colored(kGreen, "Fehlerbericht gespeichert: " + w.report_path);
            if (ImGui::Button("Ordner öffnen")) out.push_back({WizardAction::OpenReportFolder});
        }
        if (!w.report_error.empty()) wrapped_colored(kRed, w.report_error);
        return;
    }
    ImGui::BeginChild("report", ImVec2(0.0f, 0.0f),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_NavFlattened);
    wrapped_text("Der Fehlerbericht enthält (dein Benutzerordner steht darin als ~, dein Name als <user>):");
    for (const std::string& line : report_listing(w.report)) ImGui::BulletText("%s", line.c_str());
    if (ImGui::Button("Speichern")) out.push_back({WizardAction::SaveReport});
    ImGui::SameLine();
    // The part after ## is not displayed and only goes into the button's ID.
    if (ImGui::Button("Abbrechen##report")) out.push_back({WizardAction::DiscardReport});
    ImGui::TextDisabled("Ziel: %s/play/reports/", w.root.c_str());
    if (!w.report_error.empty()) wrapped_colored(kRed, w.report_error);
    ImGui::EndChild();
}

}  // namespace

// Buttons change nothing themselves but append an event to out for the caller to carry out; only
// the details checkbox writes to the wizard directly.
void draw_build_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Build), "Einrichtung", 4, 5);
    const bool running = w.build != nullptr;
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
        // One index serves slots, kGames and progress, so the three must keep the same order.
        // Skipping a slot therefore must not shift the index.
        if (!slot_buildable(w.slots[i])) continue;
        ImGui::TextUnformatted(kGames[i].title);
        const BarView bar = build_bar(w.progress[i], running);
        // A negative fraction that changes with the time makes ImGui draw its animated bar.
        ImGui::ProgressBar(bar.animated ? -1.0f * static_cast<float>(ImGui::GetTime()) : bar.fraction,
                           ImVec2(-1.0f, 0.0f), bar.overlay.c_str());
    }
    bool buttons = false;
    // Three cases: a failed or cancelled build gets the outcome and its buttons, a running one
    // gets "Abbrechen", and a successful one gets no buttons.
    if (w.build_finished && w.build_exit != 0) {
        ImGui::TextColored(kRed, "%s",
                           w.build_cancelled ? "Abgebrochen. Beim nächsten Mal geht es dort weiter."
                                             : "Das Bauen ist fehlgeschlagen.");
        if (!w.build_error.empty()) ImGui::TextWrapped("%s", w.build_error.c_str());
        ImGui::TextDisabled("Log: %s/play/setup.log", w.root.c_str());
        if (ImGui::Button("Log-Ordner öffnen")) out.push_back({WizardAction::OpenLogFolder});
        ImGui::SameLine();
        if (ImGui::Button("Zurück")) out.push_back({WizardAction::Back});
        ImGui::SameLine();
        if (ImGui::Button("Erneut versuchen")) out.push_back({WizardAction::RetryBuild});
        // Not offered after a cancel, nor while a composed report is already listed below.
        if (!w.build_cancelled && w.report.empty()) {
            ImGui::SameLine();
            if (ImGui::Button("Fehlerbericht speichern")) out.push_back({WizardAction::ComposeReport});
        }
        buttons = true;
    } else if (running) {
        // After the cancel the process may live on for some frames; the greyed button shows that
        // the request was taken and prevents a second one.
        ImGui::BeginDisabled(w.build_cancelled);
        if (ImGui::Button("Abbrechen")) out.push_back({WizardAction::CancelBuild});
        ImGui::EndDisabled();
        buttons = true;
    }
    // Without a button row, SameLine would pull the checkbox up beside the last progress bar.
    if (buttons) ImGui::SameLine();
    ImGui::Checkbox("Details anzeigen", &w.show_details);
    // Drawn before the log, which would leave it no room.
    if (w.build_finished && w.build_exit != 0 && !w.build_cancelled) draw_report(w, out);
    if (w.show_details) draw_log(w);
}

}  // namespace kvr
