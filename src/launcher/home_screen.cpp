#include "launcher/home_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/text_colors.h"

namespace kvr {

namespace {

constexpr float kBuiltCardHeight = 136.0f;
constexpr float kUnbuiltCardHeight = 96.0f;
constexpr float kActionButtonWidth = 200.0f;
constexpr const char* kReady = "bereit";
constexpr const char* kNotBuilt = "nicht gebaut (Disc fehlt?)";

// "year · serial · " of a card's status line.
std::string card_facts(const GameEntry& g) {
    std::string out = g.game ? g.game->year : "";
    out += " · ";
    out += g.game ? g.game->serial : "";
    out += " · ";
    return out;
}

// The status line in the failure colour, wrapped short of its "OK" button.
bool draw_status(const std::string& status) {
    ImGui::PushID("status");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::CalcTextSize("OK").x + style.FramePadding.x * 2.0f;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - button - style.ItemSpacing.x);
    ImGui::PushStyleColor(ImGuiCol_Text, kRed);
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::SameLine();
    const bool dismissed = ImGui::SmallButton("OK");
    ImGui::PopID();
    return dismissed;
}

bool is_built(const std::vector<GameEntry>& games, int i) {
    // The range check comes first, so -1 for no selection or no card gives false instead of
    // indexing outside the vector.
    return i >= 0 && static_cast<size_t>(i) < games.size() && games[static_cast<size_t>(i)].built();
}

}  // namespace

int first_built_game(const std::vector<GameEntry>& games) {
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i].built()) return static_cast<int>(i);
    return -1;
}

bool home_play_enabled(const HomeState& s, const std::vector<GameEntry>& games, bool busy) {
    return !busy && is_built(games, s.selected);
}

void home_apply(HomeState& s, const HomeEvent& e, const std::vector<GameEntry>& games, bool busy) {
    switch (e.action) {
        case HomeAction::Click:
        case HomeAction::Focus:
            if (is_built(games, e.game)) s.selected = e.game;
            break;
        case HomeAction::DoubleClick:
            if (is_built(games, e.game)) {
                s.selected = e.game;
                s.launch_request = e.game;
            }
            break;
        case HomeAction::Activate:
            if (!is_built(games, e.game)) break;
            if (s.selected == e.game)
                s.launch_request = e.game;
            else
                s.selected = e.game;
            break;
        case HomeAction::Play:
            if (home_play_enabled(s, games, busy)) s.launch_request = s.selected;
            break;
        case HomeAction::Quit:
            s.running = false;
            break;
        case HomeAction::DismissStatus:
            s.status.clear();
            break;
    }
}

void home_after_run(HomeState& s, const GameEntry& entry, const GameRunResult& run) {
    s.status = entry.game ? launch_status_text(*entry.game, run) : std::string();
}

std::string home_card_status(const GameEntry& g) { return card_facts(g) + (g.built() ? kReady : kNotBuilt); }

std::vector<HomeEvent> home_draw(const HomeState& s, const std::vector<GameEntry>& games, const HomeView& view,
                                 const HomeHooks& hooks) {
    std::vector<HomeEvent> events;
    const float scale = view.scale;

    if (view.heading) ImGui::PushFont(view.heading, view.heading_size);
    ImGui::TextUnformatted("Kalvaro Collection");
    if (view.heading) ImGui::PopFont();
    ImGui::TextDisabled("Spiel wählen. Disc und Einstellungen stellst du im Spiel ein.");
    ImGui::Separator();

    for (size_t n = 0; n < games.size(); ++n) {
        const int i = static_cast<int>(n);
        const GameEntry& g = games[n];
        const bool built = g.built();
        ImGui::PushID(i);
        // Flattened, so that keyboard and gamepad navigation can move from one
        // card to the next; a plain child window would trap the cursor.
        ImGui::BeginChild("card", ImVec2(0.0f, (built ? kBuiltCardHeight : kUnbuiltCardHeight) * scale),
                          ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
        ImGui::BeginDisabled(!built);
        const std::string label = std::string(g.game ? g.game->title : "") + "##sel";
        if (ImGui::Selectable(label.c_str(), i == s.selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            // Return, Space or the gamepad's A press the item through the
            // navigation; a mouse press leaves no navigation activation.
            if (ImGui::GetCurrentContext()->NavActivateId == ImGui::GetItemID()) {
                events.push_back({HomeAction::Activate, i});
            } else {
                events.push_back({HomeAction::Click, i});
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) events.push_back({HomeAction::DoubleClick, i});
            }
        }
        // Keyboard and gamepad navigation move the selection with the focus.
        // The focus alone is not enough: a mouse click on empty space puts it
        // on the first card without the user navigating there.
        if (built && i != s.selected && ImGui::IsItemFocused() && ImGui::GetIO().NavVisible)
            events.push_back({HomeAction::Focus, i});
        ImGui::EndDisabled();
        // Outside the disabled block: "nicht gebaut" must stay readable, and
        // "bereit" stands out in green.
        const std::string facts = card_facts(g);
        ImGui::TextDisabled("%s", facts.c_str());
        ImGui::SameLine(0.0f, 0.0f);
        if (built)
            ImGui::TextColored(kGreen, "%s", kReady);
        else
            ImGui::TextDisabled("%s", kNotBuilt);
        if (built && hooks.card_row) hooks.card_row(i);
        ImGui::EndChild();
        ImGui::PopID();
    }

    if (!s.status.empty() && draw_status(s.status)) events.push_back({HomeAction::DismissStatus});
    if (hooks.after_cards) hooks.after_cards();

    ImGui::Spacing();
    ImGui::BeginDisabled(!home_play_enabled(s, games, view.busy));
    if (ImGui::Button("Spielen", ImVec2(kActionButtonWidth * scale, 0.0f))) events.push_back({HomeAction::Play});
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Beenden", ImVec2(kActionButtonWidth * scale, 0.0f))) events.push_back({HomeAction::Quit});
    if (hooks.action_row_end) hooks.action_row_end();
    return events;
}

}  // namespace kvr
