// The first and the last page, and the licence popup of the first.
#include <imgui.h>

#include "wizard/page_style.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"
#include "browser/browser_draw.h"
#include "ui/popup_keys.h"

namespace kvr {

namespace {

// Unscaled size of the popup; at a display scale of 1.5 it opens at 1140 by 780.
constexpr float kLicencesWidth = 760.0f;
constexpr float kLicencesHeight = 520.0f;

void draw_licences_popup(Wizard& w) {
    // ImGuiCond_Appearing sets the size only when the popup appears, so resizing it by hand lasts
    // while it stays open.
    ImGui::SetNextWindowSize(ImVec2(kLicencesWidth * w.scale, kLicencesHeight * w.scale), ImGuiCond_Appearing);
    // ImGui wants EndPopup only after a true result, hence the return before anything else is
    // drawn.
    if (!ImGui::BeginPopupModal(kLicencesPopup, nullptr)) return;
    // The negative height leaves one row free below the scrolling text for the close button.
    ImGui::BeginChild("text", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()), ImGuiChildFlags_Borders);
    ImGui::TextUnformatted(w.licence_text.c_str(), w.licence_text.c_str() + w.licence_text.size());
    ImGui::EndChild();
    // Reading changes nothing: Escape and the pad's cancel close it like the button.
    if (ImGui::Button("Schließen") || popup_cancel_pressed()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void draw_welcome_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Welcome), "Einrichtung", 1, 5);
    ImGui::TextWrapped(
        "Die Collection enthält keinen Spielcode. Sie wird hier auf deinem PC aus deiner eigenen Disc von Kalvaro "
        "und/oder Kalvaro 2 gebaut. Nichts davon wird hochgeladen.");
    ImGui::TextWrapped(
        "Du brauchst ein Abbild deiner Disc (.cue/.bin, .iso oder .chd). Eine Disc reicht; das andere Spiel kannst "
        "du später hinzufügen.");
    // Without a project folder the page ends here, offering neither "Weiter" nor the migration.
    if (w.root.empty()) {
        wrapped_colored(kRed,
                             "Projektordner nicht gefunden: Der Launcher muss im entpackten Quellpaket liegen (mit "
                             "tools/build_all.py).");
        return;
    }
    if (!w.migrate_message.empty()) ImGui::TextWrapped("%s", w.migrate_message.c_str());
    if (ImGui::Button("Weiter")) out.push_back({WizardAction::Next});
    ImGui::SameLine();
    // Only one picker may be open at a time; wizard_apply tests pick_open again for both events.
    ImGui::BeginDisabled(pick_open(w));
    // With a gamepad in use the built-in browser takes the place of the folder dialog; both choose
    // for kPickMigration.
    if (ImGui::Button("Alte Installation übernehmen..."))
        out.push_back(browser_gamepad_in_use() ? WizardEvent{WizardAction::Browse, kPickMigration}
                                               : WizardEvent{WizardAction::Migrate});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Lizenzen anzeigen")) {
        // The event makes wizard_apply load the texts; the popup reads w.licence_text afresh in
        // each frame.
        out.push_back({WizardAction::ShowLicences});
        ImGui::OpenPopup(kLicencesPopup);
    }
    // Called in every frame, not just on the click, because an ImGui popup must be submitted
    // continuously. It stays at the same id level as OpenPopup, or the ids would not match.
    draw_licences_popup(w);
}

void draw_done_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Done), "Einrichtung", 5, 5);
    ImGui::TextWrapped(
        "Die Spiele sind gebaut und installiert unter %s/play/games. Spielstände und Einstellungen liegen ebenfalls "
        "dort; zum Mitnehmen den ganzen Ordner kopieren.",
        w.root.c_str());
    if (ImGui::Button("Verknüpfung auf dem Desktop")) out.push_back({WizardAction::Shortcut});
    if (!w.shortcut_message.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(w.shortcut_message.c_str());
    }
    // wizard_apply honours this only on the Done step, where it clears `active` and returns true.
    if (ImGui::Button("Zu den Spielen")) out.push_back({WizardAction::ToGames});
}

}  // namespace kvr
