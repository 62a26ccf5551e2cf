// The disc page with a gamepad, in a headless ImGui context with the wizard's
// full frame (update, page, actions): the d-pad and A take a disc through the
// built-in browser, which a gamepad opens instead of the system dialog, and
// the cursor comes back to the box it left.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "browser/browser_draw.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "wizard/demo_copy.h"
#include "wizard/scripted_project.h"
#include "wizard/wizard_flow.h"

namespace kvr {
namespace {

class WizardGamepad : public testing::Test {
protected:
    test::TempDir tmp;
    std::string root = tmp / "KVR";
    std::string discs = tmp / "discs";
    test::HeadlessImGui imgui;
    Wizard w;

    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "the demo verifier runs with python3 from PATH";
        test::copy_demo_project(root);
        if (!test::make_demo_discs(discs)) GTEST_SKIP() << "python3 cannot make the demo discs here";
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        wizard_open(w, WizardContext{root, root + "/kvr-collection", nullptr, 1.0f}, false);
        w.step = WizardStep::Discs;
    }

    void frame() {
        imgui.frame([&] { wizard_draw(w, nullptr); });
    }
    void pad(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frame();
        ImGui::GetIO().AddKeyEvent(k, false);
        frame();
        frame();  // the browser settles its cursor a frame after it draws
    }
    template <typename Pred>
    bool frames_until(Pred done) {
        return test::pump(w, [&] {
            frame();
            return done();
        });
    }
};

TEST_F(WizardGamepad, TheDpadAndAChooseADiscThroughTheBrowser) {
    // The second game's disc is there already: the browser opens beside it.
    set_disc(w, 1, discs + "/kvr2000.iso");
    ASSERT_TRUE(frames_until([&] { return !w.slots[1].check; }));
    ASSERT_EQ(w.slots[1].status, DiscStatus::Recognized);

    pad(ImGuiKey_GamepadDpadDown);  // shows the cursor
    pad(ImGuiKey_GamepadDpadUp);
    pad(ImGuiKey_GamepadDpadUp);  // the first box's "Datei wählen..."
    EXPECT_TRUE(browser_gamepad_in_use());
    pad(ImGuiKey_GamepadFaceDown);  // A
    ASSERT_TRUE(w.browser.open) << "a gamepad gets the built-in browser, not the system dialog";
    EXPECT_FALSE(pick_open(w));
    EXPECT_EQ(w.browser_target, 0);
    EXPECT_EQ(w.browser.folder, discs);
    pad(ImGuiKey_GamepadDpadDown);  // kvr1996.chd -> kvr1996.cue
    EXPECT_EQ(browser_shown(w.browser, w.browser.selected)->label, "kvr1996.cue");
    pad(ImGuiKey_GamepadFaceDown);
    EXPECT_FALSE(w.browser.open);
    ASSERT_TRUE(frames_until([&] { return !w.slots[0].check && w.slots[0].status != DiscStatus::Checking; }));
    EXPECT_EQ(w.slots[0].path, discs + "/kvr1996.cue");
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);

    // The cursor is back on the first box's "Datei wählen...": B in the
    // browser opened from there again cancels and changes nothing.
    pad(ImGuiKey_GamepadFaceDown);
    ASSERT_TRUE(w.browser.open);
    pad(ImGuiKey_GamepadFaceRight);  // B
    EXPECT_FALSE(w.browser.open);
    frame();
    EXPECT_EQ(w.slots[0].path, discs + "/kvr1996.cue");
}

}  // namespace
}  // namespace kvr
