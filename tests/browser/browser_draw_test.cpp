// The browser's ImGui wiring in a headless context: the keyboard alone (the
// same navigation a gamepad drives) takes an image out of a folder, typing
// jumps, the mouse selects with one click and opens with two.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "browser/browser_draw.h"
#include "browser/browser_fixture.h"
#include "support/headless_ui.h"

namespace kvr {
namespace {

class BrowserDraw : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(tmp / "discs/kvr1996.cue", "FILE");
        test::write_file(tmp / "discs/kvr2000.iso", std::string(4096, 'x'));
        test::write_file(tmp / "notes/readme.txt", "x");
        test::write_file(tmp / "zeta.iso", "x");
        browser_open(s, BrowserMode::File, "Disc-Abbild wählen", disc_image_filter(), tmp.path(),
                     {{"Test", tmp.path()}});
    }

    void frame() {
        std::vector<BrowserEvent> events;
        imgui.frame([&] { events = browser_draw(s, BrowserView{}); });
        for (const auto& e : events) browser_apply(s, e);
    }

    void key(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frame();
        ImGui::GetIO().AddKeyEvent(k, false);
        frame();
    }

    // Screen position of list row `row`: rows lie at a fixed height from the top of the list child.
    ImVec2 row_point(int row) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || std::string(w->Name).find("/list_") == std::string::npos)
                continue;
            const ImGuiStyle& st = ImGui::GetStyle();
            const float h = ImGui::GetFontSize() + st.CellPadding.y * 2;
            return ImVec2(w->Pos.x + 60, w->Pos.y + st.WindowPadding.y + h * (static_cast<float>(row) + 0.5f));
        }
        ADD_FAILURE() << "no list";
        return ImVec2(0, 0);
    }

    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame();
    }

    test::HeadlessImGui imgui{{.keyboard_nav = true}};
    test::TempDir tmp;
    BrowserState s;
};

TEST_F(BrowserDraw, KeyboardAloneOpensAFolderAndTakesAnImage) {
    frame();
    frame();
    // The cursor stands on the first entry; Enter opens it.
    key(ImGuiKey_DownArrow);  // makes the navigation cursor visible: the selection follows it
    key(ImGuiKey_UpArrow);
    EXPECT_EQ(test::shown_labels(s)[static_cast<std::size_t>(s.selected)], "discs");
    key(ImGuiKey_Enter);
    ASSERT_EQ(s.folder, tmp / "discs");
    frame();
    key(ImGuiKey_DownArrow);
    EXPECT_EQ(browser_shown(s, s.selected)->label, "kvr2000.iso");
    key(ImGuiKey_Enter);
    EXPECT_TRUE(s.done);
    EXPECT_TRUE(s.chosen);
    EXPECT_EQ(s.result, tmp / "discs/kvr2000.iso");
}

TEST_F(BrowserDraw, BackspaceGoesUpTypingJumpsEscapeCancels) {
    frame();
    key(ImGuiKey_DownArrow);  // the first key shows the cursor, on the first entry
    key(ImGuiKey_UpArrow);
    key(ImGuiKey_Enter);
    ASSERT_EQ(s.folder, tmp / "discs");
    key(ImGuiKey_Backspace);
    EXPECT_EQ(s.folder, tmp.path());
    EXPECT_EQ(browser_shown(s, s.selected)->label, "discs");

    ImGui::GetIO().AddInputCharactersUTF8("ze");
    frame();
    frame();
    EXPECT_EQ(browser_shown(s, s.selected)->label, "zeta.iso");
    key(ImGuiKey_Enter);  // the cursor followed the jump
    EXPECT_EQ(s.result, tmp / "zeta.iso");

    browser_open(s, BrowserMode::File, "Disc-Abbild wählen", disc_image_filter(), tmp.path(), {});
    frame();
    key(ImGuiKey_Escape);
    EXPECT_TRUE(s.done);
    EXPECT_FALSE(s.chosen);
}

TEST_F(BrowserDraw, GamepadButtonsOfTheBrowser) {
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_HasGamepad;
    browser_open(s, BrowserMode::Folder, "Ordner wählen", disc_image_filter(), tmp / "discs", {});
    frame();
    key(ImGuiKey_DownArrow);
    EXPECT_FALSE(browser_gamepad_in_use()) << "the keyboard moved last";
    key(ImGuiKey_GamepadDpadDown);
    EXPECT_TRUE(browser_gamepad_in_use());
    key(ImGuiKey_GamepadFaceLeft);  // X: up
    EXPECT_EQ(s.folder, tmp.path());
    key(ImGuiKey_GamepadFaceUp);  // Y: "Auswählen"
    EXPECT_TRUE(s.chosen);
    EXPECT_EQ(s.result, tmp.path());
}

TEST_F(BrowserDraw, MouseSelectsWithOneClickAndOpensWithTwo) {
    frame();
    frame();
    click(row_point(0));
    EXPECT_EQ(browser_shown(s, s.selected)->label, "discs");
    EXPECT_EQ(s.folder, tmp.path()) << "one click only selects";
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 p = row_point(0);
    io.AddMousePosEvent(p.x, p.y);
    for (int i = 0; i < 2; ++i) {
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame();
    }
    EXPECT_EQ(s.folder, tmp / "discs");
}

}  // namespace
}  // namespace kvr
