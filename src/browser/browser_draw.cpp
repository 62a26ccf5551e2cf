/*
 * Draws the file browser with Dear ImGui and turns clicks, keys and gamepad buttons into a list of
 * events. browser_draw lays out heading, breadcrumbs, the places and entry lists side by side and
 * the footer, passing one event vector through the helpers, so events come back in drawing order
 * with the global keys last. Nothing here opens a folder or changes the selection; the caller gets
 * the events and the state is drawn as it stands. The one field reset here is follow_selection,
 * after the list has used it.
 */
#include "browser/browser_draw.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "collection/utf8_text.h"
#include "ui/text_colors.h"

namespace kvr {
namespace {


// Widths at scale 1; they are multiplied by the view's scale where used, so 230 becomes 345 at
// 1.5.
constexpr float kPlacesWidth = 230.0f;
constexpr float kSizeColumn = 110.0f;

// Index -1 stands for events that concern no particular row or place.
BrowserEvent event(BrowserAction a, int index = -1) {
    BrowserEvent e;
    e.action = a;
    e.index = index;
    return e;
}

// Encodes one typed character as UTF-8 in one to three bytes: U+00E4 becomes C3 A4, U+20AC becomes
// E2 82 AC.
std::string utf8_of(ImWchar c) {
    std::string out;
    const unsigned v = c;
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
    } else if (v < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (v >> 6)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (v >> 12)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    }
    return out;
}

std::string filter_line(const BrowserState& s) {
    if (s.filter.extensions.empty()) return "Zeigt Ordner und alle Dateien";
    std::string exts;
    // Extensions are held without their dot, which is added here: "zip" and "7z" read ".zip, .7z".
    for (const auto& e : s.filter.extensions) exts += (exts.empty() ? "." : ", .") + e;
    return "Zeigt Ordner und " + s.filter.name + " (" + exts + ")";
}

std::string entry_label(const BrowserEntry& e) {
    switch (e.kind) {
    case EntryKind::Folder: return e.label + "/";
    case EntryKind::DeadLink: return e.label + "  (Verknüpfung ins Leere)";
    case EntryKind::LoopLink: return e.label + "  (Verknüpfung im Kreis)";
    default: return e.label;
    }
}

void draw_crumbs(const BrowserState& s, std::vector<BrowserEvent>& events) {
    const std::vector<BrowserCrumb> crumbs = browser_crumbs(s.folder);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Right edge in screen coordinates, taken once before the first crumb because the available
    // width shrinks as the cursor moves along.
    float right = ImGui::GetContentRegionAvail().x + ImGui::GetCursorScreenPos().x;
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        // The index keeps the IDs apart when two folders in the path share a name, as in
        // /data/data.
        ImGui::PushID(static_cast<int>(i));
        const std::string label = crumbs[i].label;
        if (i > 0) {
            // Room for the separator and the next button together, so a ">" never stays behind
            // alone at the end of a line. With an 80-pixel label, padding 4, spacing 8 and a
            // 7-pixel ">", that is 80 + 8 + 16 + 7 = 111; from x = 400 with the edge at 500 the
            // pair wraps.
            const float w = ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2 + style.ItemSpacing.x * 2 +
                            ImGui::CalcTextSize(">").x;
            // Needed before the position is read: after a button the cursor is already on the next
            // line.
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
            ImGui::TextDisabled(">");
            ImGui::SameLine();
        }
        if (ImGui::SmallButton(label.c_str())) events.push_back({BrowserAction::OpenCrumb, -1, crumbs[i].path});
        ImGui::PopID();
    }
}

void draw_places(const BrowserState& s, std::vector<BrowserEvent>& events, float height, float scale) {
    // NavFlattened lets keyboard and gamepad navigation cross between this list, the entries and
    // the buttons as if they were one window.
    ImGui::BeginChild("places", ImVec2(kPlacesWidth * scale, height), ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    ImGui::TextDisabled("Orte");
    for (std::size_t i = 0; i < s.places.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const std::string label = utf8_display(s.places[i].label);
        const bool here = s.places[i].path == s.folder;
        if (ImGui::Selectable(label.c_str(), here)) events.push_back(event(BrowserAction::OpenPlace, static_cast<int>(i)));
        // The path goes through "%s" because a percent sign in a folder name would otherwise be
        // read as a format.
        if (label != s.places[i].path) ImGui::SetItemTooltip("%s", utf8_display(s.places[i].path).c_str());
        ImGui::PopID();
    }
    ImGui::EndChild();
}

// Rows are indices into the filtered list s.shown, and the events carry those same indices.
// EndChild must run whatever is drawn, EndTable only when BeginTable returned true.
void draw_list(BrowserState& s, std::vector<BrowserEvent>& events, float height, float scale) {
    ImGui::BeginChild("list", ImVec2(0.0f, height), ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    if (s.shown.empty()) {
        ImGui::TextDisabled("%s", s.entries.empty() ? "(leerer Ordner)" : "(nichts Passendes in diesem Ordner)");
    } else if (ImGui::BeginTable("entries", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Größe", ImGuiTableColumnFlags_WidthFixed, kSizeColumn * scale);
        // Bring the selection (or the first entry) into view once after a
        // step, with the navigation cursor on it, so that a gamepad goes on
        // from there.
        const int target = s.follow_selection ? (s.selected >= 0 ? s.selected : 0) : -1;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(s.shown.size()));
        // The clipper submits just the rows in view; a target outside them would never be drawn
        // and could not take the focus.
        if (target >= 0) clipper.IncludeItemByIndex(target);
        int first = -1, last = -1;  // rows drawn, whose sizes are wanted
        while (clipper.Step()) {
            if (clipper.DisplayStart < clipper.DisplayEnd) {
                // The clipper can hand out several ranges. Steps of 5 to 6 and 40 to 60 merge into
                // 5 to 60, rows in between included; the end is exclusive.
                first = first < 0 ? clipper.DisplayStart : std::min(first, clipper.DisplayStart);
                last = std::max(last, clipper.DisplayEnd);
            }
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const BrowserEntry& e = *browser_shown(s, i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::PushID(i);
                // Greying is for the eye only: dead links, looping links and, in folder mode,
                // files can still be clicked and still send events.
                const bool usable = e.kind == EntryKind::Folder ||
                                    (e.kind == EntryKind::File && s.mode == BrowserMode::File);
                if (!usable) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                const std::string label = entry_label(e);
                if (ImGui::Selectable(label.c_str(), i == s.selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                    // A mouse click selects and a double click opens; Enter,
                    // Space or the gamepad's A open at once.
                    const bool mouse = ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
                                       ImGui::IsMouseClicked(ImGuiMouseButton_Left);
                    // Tested first, since the second press of a double click also counts as a
                    // click and would merely select.
                    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                        events.push_back(event(BrowserAction::Activate, i));
                    else if (mouse)
                        events.push_back(event(BrowserAction::Select, i));
                    else
                        events.push_back(event(BrowserAction::Activate, i));
                }
                if (!usable) ImGui::PopStyleColor();
                // FocusItem and IsItemFocused refer to the last item submitted, so this has to
                // stay between the Selectable and the size column. The comparison with s.selected
                // avoids a Select event in every frame while the cursor rests on a row.
                if (i == target) {
                    ImGui::FocusItem();  // scrolls it into view as well
                } else if (target < 0 && i != s.selected && ImGui::IsItemFocused() && ImGui::GetIO().NavVisible) {
                    // The selection follows the navigation cursor, except in
                    // the frame that moves the cursor to the selection.
                    events.push_back(event(BrowserAction::Select, i));
                }
                ImGui::TableSetColumnIndex(1);
                if (e.kind == EntryKind::File && e.size_known)
                    ImGui::TextDisabled("%s", browser_size_text(e.size).c_str());
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
        // Reports the drawn rows once per frame, so that their sizes can be supplied; until a size
        // is known its cell stays empty.
        if (first >= 0) {
            BrowserEvent v = event(BrowserAction::Visible, first);
            v.end = last;
            events.push_back(v);
        }
    }
    // Cleared even when the list was empty. Left set, it would pull the cursor back to the target
    // in every frame and the user could not move away.
    s.follow_selection = false;
    ImGui::EndChild();
}

}  // namespace

// Needs both a gamepad as the last navigation source and a visible navigation cursor; without an
// ImGui context the answer is false. The fields come from imgui_internal.h.
bool browser_gamepad_in_use() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->NavInputSource == ImGuiInputSource_Gamepad && g->NavCursorVisible;
}

// Draws into the current ImGui window and is meant to run once per frame. One frame can yield
// several events, for example Select followed by Visible.
std::vector<BrowserEvent> browser_draw(BrowserState& s, const BrowserView& view) {
    std::vector<BrowserEvent> events;
    const float scale = view.scale;
    const ImGuiStyle& style = ImGui::GetStyle();

    if (view.heading) ImGui::PushFont(view.heading, view.heading_size);
    ImGui::TextUnformatted(s.title.c_str());
    if (view.heading) ImGui::PopFont();
    ImGui::TextDisabled("%s", filter_line(s).c_str());
    draw_crumbs(s, events);

    // Rows below the lists: message, folder target, toggle + buttons, the
    // hint (two lines in a narrow window).
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // Folder mode has one more row, the line naming the folder to be picked.
    const float lines = s.mode == BrowserMode::Folder ? 4.0f : 3.0f;
    const float footer = line * lines + ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y;
    // The lists get what the footer leaves, but at least four text lines. With 20-pixel lines,
    // 26-pixel frames and spacing 4, file mode reserves 60 + 26 + 4 = 90: of 600 pixels 510
    // remain, while 120 would leave 30 and is raised to 80.
    const float height = std::max(ImGui::GetContentRegionAvail().y - footer, 4 * line);
    draw_places(s, events, height, scale);
    ImGui::SameLine();
    draw_list(s, events, height, scale);

    // Without a message an empty line takes its place, so the buttons don't jump when one appears.
    if (!s.message.empty())
        ImGui::TextColored(s.message_is_error ? kRed : kYellow, "%s", s.message.c_str());
    else
        ImGui::NewLine();
    if (s.mode == BrowserMode::Folder)
        ImGui::TextWrapped("%s%s", kBrowserFolderPick, utf8_display(s.folder).c_str());

    // The checkbox works on a copy; the state itself changes only through the event.
    bool hidden = s.show_hidden;
    if (ImGui::Checkbox("Versteckte Dateien zeigen", &hidden)) events.push_back(event(BrowserAction::ToggleHidden));
    ImGui::SameLine();
    ImGui::BeginDisabled(!browser_can_choose(s));
    if (ImGui::Button("Auswählen")) events.push_back(event(BrowserAction::Choose));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Abbrechen")) events.push_back(event(BrowserAction::Cancel));
    ImGui::SameLine();
    if (ImGui::Button("Ordner hoch")) events.push_back(event(BrowserAction::Up));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Enter öffnet · Rücktaste: Ordner hoch · Esc: Abbrechen · Tippen springt zum Namen · "
                       "Gamepad: A öffnet, X Ordner hoch, Y Auswählen, B Abbrechen");
    ImGui::PopStyleColor();

    // Keys that act on the whole browser. Nothing here takes text input, so
    // typed characters go to the type-ahead.
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantTextInput) {
        // All characters of a frame go into one event, stamped with ImGui's clock. Space is left
        // out because it activates the focused row, and control characters and DEL are dropped.
        std::string typed;
        for (ImWchar c : io.InputQueueCharacters)
            if (c > 0x20 && c != 0x7F) typed += utf8_of(c);
        if (!typed.empty()) events.push_back({BrowserAction::Type, -1, typed, ImGui::GetTime()});
        // Key repeat is off here and below, so holding Backspace climbs one folder and not the
        // whole path.
        if (ImGui::IsKeyPressed(ImGuiKey_Backspace, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false))
            events.push_back(event(BrowserAction::Up));
        // Repeats the test that disables the button, as the gamepad shortcut doesn't pass through
        // it.
        if (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceUp, false) && browser_can_choose(s))
            events.push_back(event(BrowserAction::Choose));
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false))
            events.push_back(event(BrowserAction::Cancel));
    }
    return events;
}

}  // namespace kvr
