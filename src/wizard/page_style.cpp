#include "wizard/page_style.h"

namespace kvr {

void page_header(ImFont* heading, const char* title, const char* series, int step, int steps) {
    if (heading) ImGui::PushFont(heading, heading->LegacySize);
    ImGui::TextUnformatted(title);
    if (heading) ImGui::PopFont();
    ImGui::TextDisabled("%s · Schritt %d von %d", series, step, steps);
    ImGui::Separator();
}

void text_wrapped_colored(const ImVec4& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

}  // namespace kvr
