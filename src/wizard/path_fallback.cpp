/*
 * Draws a path entry with a notice, a text field and two buttons, and reports the outcome as an
 * event. The field edits Wizard::path_entry_text in place, so typed text survives from frame to
 * frame.
 */
#include "wizard/path_fallback.h"

#include <imgui.h>

#include <string>

#include "wizard/page_style.h"
#include "wizard/wizard.h"

namespace kvr {

namespace {

// ImGui edits a char buffer; this lets it grow a std::string instead.
int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        // Matches the string's size to the typed text. Resizing can move the storage, so ImGui
        // must be given the new pointer afterwards.
        s->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

bool input_string(const char* label, std::string& s, ImGuiInputTextFlags flags) {
    // The buffer size includes the terminator: a capacity of 15 is passed as 16.
    return ImGui::InputText(label, s.data(), s.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                            resize_string, &s);
}

}  // namespace

void draw_path_fallback(Wizard& w, int target, WizardEvents& out) {
    if (w.path_entry_target != target) return;
    ImGui::PushID("path-fallback");
    ImGui::PushID(target);
    ImGui::TextColored(kYellow, "Kein Dateidialog verfügbar");
    ImGui::SameLine();
    ImGui::TextDisabled(target == kPickMigration ? "Ordner eingeben:" : "Pfad eingeben:");
    // Reserves room for both labels, the padding on two sides of two buttons, and two gaps. With
    // padding 4 and spacing 8 that is the text width plus 32.
    const float buttons = ImGui::CalcTextSize("ÜbernehmenAbbrechen").x + ImGui::GetStyle().FramePadding.x * 4.0f +
                          ImGui::GetStyle().ItemSpacing.x * 2.0f;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttons);
    const bool enter = input_string("##path", w.path_entry_text, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    ImGui::BeginDisabled(w.path_entry_text.find_first_not_of(" \t") == std::string::npos);
    if (ImGui::Button("Übernehmen") || enter) out.push_back({WizardAction::PathConfirm, target, w.path_entry_text});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Abbrechen")) out.push_back({WizardAction::PathCancel, target, {}});
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace kvr
