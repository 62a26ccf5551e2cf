// The disc page: one box per game, the BIOS, the build settings.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <string>

#include "wizard/page_style.h"
#include "wizard/path_fallback.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"

namespace kvr {

namespace {

constexpr float kDiscBoxHeight = 112.0f;
constexpr float kSettingWidth = 200.0f;

ImVec4 status_colour(DiscStatus s) {
    switch (s) {
        case DiscStatus::Recognized: return kGreen;
        case DiscStatus::Checking:
        case DiscStatus::UnknownImage:
        case DiscStatus::Deferred: return kYellow;
        default: return kRed;
    }
}

void draw_disc(Wizard& w, int i, bool dialog_open, WizardEvents& out) {
    DiscSlot& s = w.slots[static_cast<std::size_t>(i)];
    const CollectionGame& game = kGames[static_cast<std::size_t>(i)];
    const CollectionGame& other = kGames[static_cast<std::size_t>(1 - i)];
    ImGui::PushID(i);
    ImGui::BeginChild("disc", ImVec2(0.0f, kDiscBoxHeight * w.scale), ImGuiChildFlags_Borders);
    ImGui::Text("%s (%s)", game.title, game.serial);
    ImGui::TextUnformatted(s.path.empty() ? "(keine Disc)" : s.path.c_str());
    ImGui::BeginDisabled(dialog_open);
    if (ImGui::SmallButton("Datei wählen...")) out.push_back({WizardAction::PickDisc, i});
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(s.path.empty());
    if (ImGui::SmallButton("Leeren")) out.push_back({WizardAction::ClearDisc, i});
    ImGui::EndDisabled();
    const std::string status = disc_status_text(s.status, game, &other);
    if (!status.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(status_colour(s.status), "%s", status.c_str());
    }
    if (s.status == DiscStatus::UnknownImage) {
        ImGui::SameLine();
        ImGui::Checkbox("Trotzdem versuchen", &s.accept);
    }
    if (s.status == DiscStatus::CheckFailed && !s.message.empty()) ImGui::TextWrapped("%s", s.message.c_str());
    ImGui::EndChild();
    draw_path_fallback(w, i, out);
    ImGui::PopID();
}

void draw_bios(Wizard& w, bool dialog_open, WizardEvents& out) {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("BIOS (optional): %s", w.bios.empty() ? "OpenBIOS (mitgeliefert)" : w.bios.c_str());
    ImGui::SameLine();
    ImGui::BeginDisabled(dialog_open);
    if (ImGui::SmallButton("BIOS wählen...")) out.push_back({WizardAction::PickBios});
    ImGui::EndDisabled();
    if (!w.bios.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Ohne BIOS")) out.push_back({WizardAction::ClearBios});
    }
    if (!w.bios_message.empty()) wrapped_colored(kRed, w.bios_message);
    draw_path_fallback(w, kPickBios, out);
}

void draw_settings(Wizard& w) {
    if (!ImGui::CollapsingHeader("Erweitert")) return;
    const char* types[] = {"Release", "Dev (zum Entwickeln)"};
    ImGui::SetNextItemWidth(kSettingWidth * w.scale);
    ImGui::Combo("Build-Typ", &w.build_type_index, types, 2);
    const int cores = SDL_GetNumLogicalCPUCores() < 1 ? 1 : SDL_GetNumLogicalCPUCores();
    int value = jobs_slider_value(w.jobs, cores);
    ImGui::SetNextItemWidth(kSettingWidth * w.scale);
    if (ImGui::SliderInt("CPU-Kerne", &value, 1, cores, "%d")) w.jobs = jobs_from_slider(value, cores);
}

}  // namespace

void draw_discs_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Discs), "Einrichtung", 3, 5);
    ImGui::TextWrapped("Wähle je Spiel dein Disc-Abbild. Ein leeres Feld heißt: dieses Spiel nicht bauen.");
    const bool dialog_open = pick_open(w);
    for (int i = 0; i < static_cast<int>(w.slots.size()); ++i) draw_disc(w, i, dialog_open, out);
    draw_bios(w, dialog_open, out);
    draw_settings(w);
    draw_root_rules(w.root_check, false);
    if (w.pending_step == static_cast<int>(WizardStep::Build))
        ImGui::TextColored(kYellow, "Das Bauen beginnt, sobald die Disc-Prüfung fertig ist.");
    if (ImGui::Button("Zurück")) out.push_back({WizardAction::Back});
    ImGui::SameLine();
    ImGui::BeginDisabled(!build_enabled(w));
    if (ImGui::Button("Bauen")) out.push_back({WizardAction::Build});
    ImGui::EndDisabled();
}

}  // namespace kvr
