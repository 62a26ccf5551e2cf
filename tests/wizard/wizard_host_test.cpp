// The launcher's side of the wizard, with a headless ImGui context: which
// start opens it and at which page, when "Zur Startseite" is offered, and
// the home screen's "Spiel hinzufügen / neu bauen...".
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "launcher/home_screen.h"
#include "launcher/wizard_host.h"
#include "support/games_fixture.h"
#include "support/headless_ui.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wizard/wizard_flow.h"

namespace kvr {
namespace {

// The screen rectangle of the item labelled `label` drawn in the last frame, if any.
struct Seen {
    // Set by comparing IDs with the last item drawn, so an item with this label drawn earlier in
    // the frame leaves it false.
    bool drawn = false;
    // Belongs to the sought item only if drawn is true; otherwise it is the rectangle of whatever
    // item came last.
    ImRect rect;
};

class WizardHost : public testing::Test {
protected:
    test::HeadlessImGui imgui;
    test::TempDir t;
    Wizard w;
    WizardContext context;

    WizardHost() {
        test::write_file(t / "p/tools/build_all.py", "# marker\n");
        context.root = t / "p";
        context.exe = t / "bin/kvr-collection";
    }

    // One frame of the wizard screen; whether "Zur Startseite" was drawn and where.
    bool screen(bool any_built, Seen* back = nullptr) {
        bool closed = false;
        imgui.frame([&] {
            closed = wizard_screen(w, nullptr, any_built);
            // GetID hashes the label with the ID stack of the current window, and LastItemData is
            // overwritten by the next item, so both must be read inside the frame and directly
            // after the draw call.
            if (back) {
                ImGuiContext& g = *ImGui::GetCurrentContext();
                back->drawn = g.LastItemData.ID == ImGui::GetID("Zur Startseite");
                back->rect = g.LastItemData.Rect;
            }
        });
        return closed;
    }

    // Move, press and release each get a frame of their own, because an ImGui button must be
    // hovered before the press and by default fires on the release. The result therefore shows up
    // in one of three frames, and callers have to collect it over all of them.
    void click(ImVec2 at, const std::function<void()>& frame) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame();
    }
};

TEST_F(WizardHost, FirstScreenRule) {
    // The second argument is the requested page, with -1 for none: one built game gives false with
    // -1 but true with 7.
    EXPECT_TRUE(wizard_first_screen(0, -1));  // nothing built
    EXPECT_TRUE(wizard_first_screen(2, 0));   // a setup page asked for
    EXPECT_TRUE(wizard_first_screen(1, 7));   // even one out of range
    EXPECT_FALSE(wizard_first_screen(1, -1));
}

TEST_F(WizardHost, OpeningAtStartTakesTheSetupPage) {
    struct Case {
        int setup_page;
        WizardStep step;
    };
    // Pages count from 0, so 2 is Discs and 4 is Done. No request (-1) opens Welcome like 0, while
    // 7, past the end, lands on Tools.
    for (const Case c : {Case{-1, WizardStep::Welcome}, Case{0, WizardStep::Welcome}, Case{2, WizardStep::Discs},
                         Case{4, WizardStep::Done}, Case{7, WizardStep::Tools}}) {
        // A new capture in each round ties the last line to this opening, not to the round before.
        test::LogCapture log;
        wizard_open_at_start(w, context, c.setup_page);
        EXPECT_TRUE(w.active) << c.setup_page;
        EXPECT_EQ(w.step, c.step) << c.setup_page;
        EXPECT_EQ(log.lines().back(), "kvr-collection: Startseite: Assistent") << c.setup_page;
        wizard_shutdown(w);
    }
}

TEST_F(WizardHost, ZurStartseiteOnlyWithABuiltGameNothingRunningAndNotOnTheLastPage) {
    wizard_open(w, context, false);
    Seen back;
    screen(false, &back);
    EXPECT_FALSE(back.drawn) << "no game built";
    screen(true, &back);
    EXPECT_TRUE(back.drawn);
    w.step = WizardStep::Done;
    screen(true, &back);
    EXPECT_FALSE(back.drawn) << "the last page has its own way";
    // Done hides the button by itself, so the page has to change before the busy state can be
    // tested.
    w.step = WizardStep::Discs;
    // A download runs until it is cancelled.
    w.python_fetch.job = [](const std::string&, const DownloadProgress& progress, std::string&) {
        while (progress(1, 2)) SDL_Delay(1);
        return false;
    };
    w.python_fetch.start(w.root);
    screen(true, &back);
    EXPECT_FALSE(back.drawn) << "while busy";
    // Cancelling makes the job's progress call return false. The loop below then waits for the end
    // to be polled, since the button stays hidden until then.
    w.python_fetch.cancel();
    while (w.python_fetch.running() && !w.python_fetch.poll()) SDL_Delay(1);
    screen(true, &back);
    ASSERT_TRUE(back.drawn);
    bool closed = false;
    // The screen call stands first so that short-circuiting cannot skip a frame once closed is
    // true.
    click(back.rect.GetCenter(), [&] { closed = screen(true) || closed; });
    EXPECT_TRUE(closed);
}

TEST_F(WizardHost, HomeButtonOpensTheWizardOnlyWithAProjectAndNotWhileBusy) {
    const auto games = test::games_built(true, false);
    HomeState home;
    HomeHooks hooks;
    bool project = true;
    bool busy = false;
    int pressed = 0;
    Seen button;
    // Runs inside home_draw. Without a project no button is submitted, the last item is a
    // different one, and the ID comparison turns false.
    hooks.action_row_end = [&] {
        if (wizard_home_button(project, busy)) ++pressed;
        ImGuiContext& g = *ImGui::GetCurrentContext();
        button.drawn = g.LastItemData.ID == ImGui::GetID("Spiel hinzufügen / neu bauen...");
        button.rect = g.LastItemData.Rect;
    };
    // The HomeView is built anew on each call, so a change to busy takes effect in the next frame.
    auto frame = [&] { imgui.frame([&] { home_draw(home, games, HomeView{nullptr, 0.0f, 1.0f, busy}, hooks); }); };
    frame();
    ASSERT_TRUE(button.drawn);
    click(button.rect.GetCenter(), frame);
    EXPECT_EQ(pressed, 1);
    busy = true;
    click(button.rect.GetCenter(), frame);
    EXPECT_EQ(pressed, 1) << "disabled while busy";
    busy = false;
    project = false;
    frame();
    EXPECT_FALSE(button.drawn) << "no project folder, no button";
}

}  // namespace
}  // namespace kvr
