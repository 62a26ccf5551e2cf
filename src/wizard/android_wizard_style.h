#pragma once
// Page conventions of the wizards: the text colours and the heading with its
// step line. Stand-ins of the PC wizard's shared header, kept apart in their
// own namespace until both wizards are merged and use one header.
#include <imgui.h>

#include <string>

namespace kvr::android_style {

inline constexpr ImVec4 kRed{0.95f, 0.40f, 0.35f, 1.0f};     // failures, missing items
inline constexpr ImVec4 kYellow{0.95f, 0.75f, 0.20f, 1.0f};  // hints, pending states
inline constexpr ImVec4 kGreen{0.40f, 0.85f, 0.45f, 1.0f};   // success

/// The page title in the heading font (the current font when null), then
/// "<area> · Schritt <step> von <steps>" greyed, then a separator.
inline void page_heading(ImFont* font, const char* title, const char* area, int step, int steps) {
    if (font) ImGui::PushFont(font, font->LegacySize);
    ImGui::TextUnformatted(title);
    if (font) ImGui::PopFont();
    ImGui::TextDisabled("%s · Schritt %d von %d", area, step, steps);
    ImGui::Separator();
}

/// Text of the system or of a script in a colour; never read as a format.
inline void colored_text(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

/// Wrapped text that is never read as a format.
inline void wrapped_text(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

/// Wrapped text in a colour.
inline void wrapped_colored(const ImVec4& color, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    wrapped_text(text);
    ImGui::PopStyleColor();
}

}  // namespace kvr::android_style
