// The home screen's ImGui wiring in a headless ImGui context: mouse clicks,
// double clicks and keyboard navigation reach the rules, "Spielen" honours the
// busy condition, and the hooks are called at their places.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "launcher/home_screen.h"
#include "support/games_fixture.h"
#include "support/headless_ui.h"

namespace kvr {
namespace {

using kvr::test::games_built;

class HomeDraw : public ::testing::Test {
protected:
    test::HeadlessImGui imgui{{.keyboard_nav = true}};

    // One frame of the screen inside a full-window "##main"; the events are applied.
    std::vector<HomeEvent> frame(bool busy = false) {
        std::vector<HomeEvent> events;
        imgui.frame([&] {
            HomeView view;
            view.busy = busy;
            events = home_draw(state, games, view, hooks);
        });
        for (const auto& e : events) home_apply(state, e, games, busy);
        return events;
    }

    // Screen position of the selectable in card i (the first item of its child).
    ImVec2 card_point(int i) {
        int n = 0;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || std::string(w->Name).find("/card_") == std::string::npos)
                continue;
            if (n++ == i)
                return ImVec2(w->Pos.x + 40, w->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() / 2);
        }
        ADD_FAILURE() << "no card " << i;
        return ImVec2(0, 0);
    }

    void click(ImVec2 at, bool busy = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame(busy);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame(busy);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame(busy);
    }

    void key(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frame();
        ImGui::GetIO().AddKeyEvent(k, false);
        frame();
    }

    std::vector<GameEntry> games;
    HomeState state;
    HomeHooks hooks;
};

TEST_F(HomeDraw, ClickAndDoubleClickOnCards) {
    games = games_built(true, true);
    state.selected = 0;
    frame();
    frame();
    click(card_point(1));
    EXPECT_EQ(state.selected, 1);
    EXPECT_EQ(state.launch_request, -1) << "a single click only selects";
    click(ImVec2(900, 580));  // empty space of the window
    EXPECT_EQ(state.selected, 1) << "a click beside the cards keeps the selection";

    click(card_point(0));
    click(card_point(0));  // second click within the double-click time
    EXPECT_EQ(state.selected, 0);
    EXPECT_EQ(state.launch_request, 0);
}

TEST_F(HomeDraw, UnbuiltCardTakesNeitherClicksNorTheNavigationFocus) {
    games = games_built(true, false);
    state.selected = 0;
    frame();
    frame();
    click(card_point(1));
    click(card_point(1));
    EXPECT_EQ(state.selected, 0);
    EXPECT_EQ(state.launch_request, -1);

    for (int i = 0; i < 4; ++i) key(ImGuiKey_DownArrow);
    for (int i = 0; i < 4; ++i) key(ImGuiKey_UpArrow);
    EXPECT_EQ(state.selected, 0);
}

TEST_F(HomeDraw, KeyboardNavigationMovesTheSelection) {
    games = games_built(true, true);
    state.selected = 0;
    frame();
    frame();
    // The first key press puts the navigation cursor on the first card, the
    // next ones move it down.
    int moves = 0;
    while (state.selected != 1 && moves++ < 6) key(ImGuiKey_DownArrow);
    EXPECT_EQ(state.selected, 1);
    while (state.selected != 0 && moves++ < 12) key(ImGuiKey_UpArrow);
    EXPECT_EQ(state.selected, 0);
    EXPECT_EQ(state.launch_request, -1) << "moving the focus never starts a game";
}

TEST_F(HomeDraw, SpielenHonoursBusyAndBeendenAlwaysWorks) {
    games = games_built(true, true);
    state.selected = 0;
    ImVec2 beenden_min, beenden_max;
    hooks.action_row_end = [&] {
        beenden_min = ImGui::GetItemRectMin();
        beenden_max = ImGui::GetItemRectMax();
    };
    frame();
    const float y = (beenden_min.y + beenden_max.y) / 2;
    const ImVec2 spielen(beenden_min.x - ImGui::GetStyle().ItemSpacing.x - 100, y);
    const ImVec2 beenden((beenden_min.x + beenden_max.x) / 2, y);

    click(card_point(1));
    ASSERT_EQ(state.selected, 1);
    click(spielen, /*busy=*/true);
    EXPECT_EQ(state.launch_request, -1);
    click(spielen);
    EXPECT_EQ(state.launch_request, 1);

    state.launch_request = -1;
    click(beenden, /*busy=*/true);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.launch_request, -1);
}

TEST_F(HomeDraw, HooksAreCalledForBuiltCardsOnly) {
    games = games_built(false, true);
    std::vector<int> rows;
    int after_cards = 0, row_end = 0;
    hooks.card_row = [&](int i) { rows.push_back(i); };
    hooks.after_cards = [&] { ++after_cards; };
    hooks.action_row_end = [&] { ++row_end; };
    frame();
    EXPECT_EQ(rows, std::vector<int>{1});
    EXPECT_EQ(after_cards, 1);
    EXPECT_EQ(row_end, 1);
}

}  // namespace
}  // namespace kvr
