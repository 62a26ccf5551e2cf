/*
 * Draws the page heading and coloured or wrapped text through ImGui, passing each string_view as
 * begin and end pointers so it needs no terminator.
 */
#include "wizard/page_style.h"

namespace kvr {

void page_header(ImFont* heading, const char* title, const char* series, int step, int steps) {
    if (heading) ImGui::PushFont(heading, heading->LegacySize);
    ImGui::TextUnformatted(title);
    // Tests the same condition as the push above, so the font stack stays balanced when `heading`
    // is nullptr and nothing was pushed.
    if (heading) ImGui::PopFont();
    ImGui::TextDisabled("%s · Schritt %d von %d", series, step, steps);
    ImGui::Separator();
}

void colored_text(const ImVec4& colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void wrapped_text(std::string_view text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

void wrapped_colored(const ImVec4& colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    wrapped_text(text);
    ImGui::PopStyleColor();
}

}  // namespace kvr
