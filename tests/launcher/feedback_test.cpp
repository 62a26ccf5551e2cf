// Visible feedback on the home screen: the status line after a failed start
// or an error end (texts through the pure steps, and real starts of real
// files), Return and the gamepad's A on a card, the green "bereit", the look
// of a disabled button, opaque popups, and a mouse button that ImGui must not
// take as held after a game.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "launcher/game_launch.h"
#include "launcher/home_screen.h"
#include "launcher_screen.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "support/games_fixture.h"
#include "support/temp_dir.h"
#include "ui/text_colors.h"

namespace kvr {
namespace {

using test::games_built;
using test::LauncherScreen;

GameRunResult failed_start(int err) {
    GameRunResult r;
    r.start_errno = err;
    return r;
}

GameRunResult ended(int code, int signal = 0) {
    GameRunResult r;
    r.started = true;
    r.exit_code = code;
    r.signal = signal;
    return r;
}

TEST(LaunchStatus, TextsForFailedStartsAndEnds) {
    struct Case {
        const char* what;
        GameRunResult run;
        std::string text;
    };
    const Case cases[] = {
        {"not found", failed_start(ENOENT), "Kalvaro 2 ließ sich nicht starten: Programmdatei nicht gefunden."},
        {"no execute permission", failed_start(EACCES),
         "Kalvaro 2 ließ sich nicht starten: keine Berechtigung zum Ausführen."},
        {"not permitted", failed_start(EPERM), "Kalvaro 2 ließ sich nicht starten: keine Berechtigung zum Ausführen."},
        {"no program", failed_start(ENOEXEC), "Kalvaro 2 ließ sich nicht starten: keine ausführbare Datei."},
        {"other reason", failed_start(EIO), "Kalvaro 2 ließ sich nicht starten (Grund im Log)."},
        {"unknown reason", failed_start(0), "Kalvaro 2 ließ sich nicht starten (Grund im Log)."},
        {"clean end", ended(0), ""},
        {"error code", ended(3), "Kalvaro 2 wurde mit Code 3 beendet."},
        {"largest POSIX code", ended(255), "Kalvaro 2 wurde mit Code 255 beendet."},
        {"signal", ended(-11, 11), "Kalvaro 2 wurde durch Signal 11 beendet."},
        {"Windows crash status", ended(static_cast<int>(0xC0000005u)),
         "Kalvaro 2 wurde mit Code 0xC0000005 beendet."},
    };
    const auto games = games_built(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeState s;
        s.status = "eine alte Zeile";
        home_after_run(s, games[1], c.run);
        EXPECT_EQ(s.status, c.text) << "a clean end clears an earlier line";
        EXPECT_EQ(launch_status_text(*games[1].game, c.run), c.text);
    }
}

TEST(LaunchStatus, TheLineStaysUntilDismissedOrReplaced) {
    const auto games = games_built(true, true);
    HomeState s;
    s.selected = 0;
    home_after_run(s, games[0], failed_start(EACCES));
    ASSERT_FALSE(s.status.empty());
    for (const HomeEvent& e : {HomeEvent{HomeAction::Click, 1}, HomeEvent{HomeAction::Focus, 0},
                               HomeEvent{HomeAction::Play}})
        home_apply(s, e, games, false);
    EXPECT_EQ(s.status, "Kalvaro ließ sich nicht starten: keine Berechtigung zum Ausführen.");
    home_apply(s, {HomeAction::DismissStatus}, games, false);
    EXPECT_EQ(s.status, "");
}

// Real starts through run_game: files that cannot start, and (POSIX) scripts
// that end with a code or by a signal.
TEST(LaunchStatus, RealStartsOfRealFiles) {
    test::TempDir tmp;
    struct Case {
        const char* what;
        std::string exe;
        std::string text;
    };
    std::vector<Case> cases = {
        {"missing", tmp / "fehlt/Kalvaro", "Kalvaro ließ sich nicht starten: Programmdatei nicht gefunden."},
        {"a folder", tmp / "ordner", "Kalvaro ließ sich nicht starten: keine Berechtigung zum Ausführen."},
        {"no program", tmp / (std::string("leer") + kExeSuffix),
         "Kalvaro ließ sich nicht starten: keine ausführbare Datei."},
    };
    std::filesystem::create_directories(fs_path(tmp / "ordner/x"));
    test::write_file(tmp / (std::string("leer") + kExeSuffix), "");
    test::make_executable(tmp / (std::string("leer") + kExeSuffix));
    if (!kIsWindows) {
        test::write_file(tmp / "nicht-ausfuehrbar", "#!/bin/sh\nexit 0\n");  // no execute bit
        test::write_file(tmp / "code3", "#!/bin/sh\nexit 3\n");
        test::make_executable(tmp / "code3");
        test::write_file(tmp / "absturz", "#!/bin/sh\nkill -SEGV $$\n");
        test::make_executable(tmp / "absturz");
        test::write_file(tmp / "gut", "#!/bin/sh\nexit 0\n");
        test::make_executable(tmp / "gut");
        cases.push_back({"no execute bit", tmp / "nicht-ausfuehrbar",
                         "Kalvaro ließ sich nicht starten: keine Berechtigung zum Ausführen."});
        cases.push_back({"code 3", tmp / "code3", "Kalvaro wurde mit Code 3 beendet."});
        cases.push_back({"signal", tmp / "absturz", "Kalvaro wurde durch Signal 11 beendet."});
        cases.push_back({"clean end", tmp / "gut", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameEntry entry;
        entry.game = &kGames[0];
        entry.exe = c.exe;
        entry.dir = tmp.path() + "/";
        int after = 0;
        GameRunHooks hooks;
        hooks.after = [&](const GameEntry&) { ++after; };
        const GameRunResult run = run_game(nullptr, entry, {}, hooks);
        EXPECT_EQ(after, 1);
        HomeState s;
        home_after_run(s, entry, run);
        EXPECT_EQ(s.status, c.text);
    }
}

TEST(HomeKeys, ActivatingACard) {
    struct Case {
        const char* what;
        bool first_built, second_built;
        int selected, card;
        int selected_after, request_after;
    };
    const Case cases[] = {
        {"the selected card starts", true, true, 0, 0, 0, 0},
        {"another built card is selected, not started", true, true, 0, 1, 1, -1},
        {"an unbuilt card does nothing", true, false, 0, 1, 0, -1},
        {"no selection yet: selects", true, true, -1, 1, 1, -1},
        {"out of range", true, true, 0, 5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto games = games_built(c.first_built, c.second_built);
        HomeState s;
        s.selected = c.selected;
        home_apply(s, {HomeAction::Activate, c.card}, games, false);
        EXPECT_EQ(s.selected, c.selected_after);
        EXPECT_EQ(s.launch_request, c.request_after);
    }
    // Like a double click, it asks for the start while busy too; the start waits.
    const auto games = games_built(true, true);
    HomeState s;
    s.selected = 1;
    home_apply(s, {HomeAction::Activate, 1}, games, /*busy=*/true);
    EXPECT_EQ(s.launch_request, 1);
}

TEST(HomeKeys, ReturnSpaceAndTheGamepadsAStartTheFocusedCard) {
    for (const ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeypadEnter, ImGuiKey_Space, ImGuiKey_GamepadFaceDown}) {
        SCOPED_TRACE(ImGui::GetKeyName(k));
        LauncherScreen s(1.0f);
        s.frames(2);
        // The first press shows the navigation cursor; up from there to the
        // first card, which is selected already.
        s.key(ImGuiKey_DownArrow);
        ASSERT_TRUE(s.navigate_to(LauncherScreen::card_title(0), ImGuiKey_UpArrow));
        ASSERT_EQ(s.home.selected, 0);
        ASSERT_EQ(s.home.launch_request, -1);
        s.key(k);
        EXPECT_EQ(s.home.launch_request, 0);
    }
    // A single mouse click still only selects.
    LauncherScreen s(1.0f);
    s.frames(2);
    ImGuiWindow* card = LauncherScreen::card(1);
    ASSERT_NE(card, nullptr);
    s.click(ImVec2(card->Pos.x + 40, card->Pos.y + 20));
    EXPECT_EQ(s.home.selected, 1);
    EXPECT_EQ(s.home.launch_request, -1);
}

TEST(HomeStatusLine, ShowsUnderTheCardsAndItsOkDismissesIt) {
    LauncherScreen s(1.0f);
    s.home.status = "Kalvaro ließ sich nicht starten: keine ausführbare Datei.";
    ImRect ok;
    s.after_status = [&] { ok = ImGui::GetCurrentContext()->LastItemData.Rect; };
    s.frames(2);
    // The text is drawn in the failure colour, below the second card, left of "OK".
    ImGuiWindow* main = LauncherScreen::main();
    ImGuiWindow* second = LauncherScreen::card(1);
    ASSERT_TRUE(main && second);
    const ImU32 red = ImGui::GetColorU32(kRed);
    ImRect text(1e9f, 1e9f, -1e9f, -1e9f);
    for (const ImDrawVert& v : main->DrawList->VtxBuffer)
        if (v.col == red) text.Add(v.pos);
    ASSERT_LT(text.Min.y, 1e9f) << "no text in the failure colour";
    EXPECT_GT(text.Min.y, second->Pos.y + second->Size.y);
    EXPECT_LT(text.Max.x, ok.Min.x);
    EXPECT_LT(ok.Max.x, main->InnerClipRect.Max.x);

    s.click(ok.GetCenter());
    EXPECT_EQ(s.home.status, "");
}

TEST(HomeLook, ReadyIsGreenAndDisabledButtonsAreDimmed) {
    LauncherScreen s(1.0f);
    s.games[1].exe.clear();  // the second game is not built
    s.frames(2);
    const ImU32 green = ImGui::GetColorU32(kGreen);
    const auto has_colour = [](ImGuiWindow* w, ImU32 col) {
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == col) return true;
        return false;
    };
    EXPECT_TRUE(has_colour(LauncherScreen::card(0), green)) << "\"bereit\" in green";
    EXPECT_FALSE(has_colour(LauncherScreen::card(1), green));

    // The action row's buttons: "Spielen" drawn at the style's disabled
    // alpha when nothing is selected, which must make a clear difference.
    const ImU32 rgb = ImGui::GetColorU32(ImGuiCol_Button) & ~IM_COL32_A_MASK;
    const auto button_alphas = [&] {
        std::vector<int> alphas;
        for (const ImDrawVert& v : LauncherScreen::main()->DrawList->VtxBuffer)
            if ((v.col & ~IM_COL32_A_MASK) == rgb && (v.col & IM_COL32_A_MASK) != 0)  // not the AA fringe
                alphas.push_back(static_cast<int>(v.col >> IM_COL32_A_SHIFT));
        return alphas;
    };
    for (const int a : button_alphas()) EXPECT_EQ(a, 255);
    s.home.selected = -1;
    s.frames(2);
    const std::vector<int> alphas = button_alphas();
    EXPECT_NE(std::find(alphas.begin(), alphas.end(), 255), alphas.end()) << "\"Beenden\" stays enabled";
    const int dimmest = *std::min_element(alphas.begin(), alphas.end());
    EXPECT_LE(dimmest, 255 / 2) << "a disabled \"Spielen\" looks almost like an enabled one";
}

TEST(HomeLook, TheOpenPresetListIsOpaque) {
    LauncherScreen s(1.0f);
    s.frames(2);
    s.click(s.preset_combo());
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_FALSE(g.OpenPopupStack.empty()) << "the preset list did not open";
    ImGuiWindow* list = g.OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->DrawList->VtxBuffer.empty());
    // The first shape of a popup is its background.
    EXPECT_EQ(list->DrawList->VtxBuffer[0].col >> IM_COL32_A_SHIFT, 255u);
    EXPECT_EQ(list->DrawList->VtxBuffer[0].col, ImGui::GetColorU32(ImGuiCol_PopupBg));
}

// A game that took the mouse button's release with it: ImGui saw the press
// that started it and never the release. The next click elsewhere must count.
TEST(AfterAGame, ImGuiForgetsAMouseButtonReleasedWhileTheGameRan) {
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "forgotten" : "kept");
        LauncherScreen s(1.0f);
        s.home.selected = 1;
        s.frames(2);
        ImGuiWindow* first = LauncherScreen::card(0);
        ImGuiWindow* second = LauncherScreen::card(1);
        ASSERT_TRUE(first && second);
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(second->Pos.x + 40, second->Pos.y + 20);
        s.frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);  // the press that started the game
        s.frame();
        // ... the game runs; the release is dropped with every other event.
        if (forget) forget_held_input();
        s.click(ImVec2(first->Pos.x + 40, first->Pos.y + 20));
        EXPECT_EQ(s.home.selected == 0, forget) << "the first click after the game was swallowed";
    }
}

}  // namespace
}  // namespace kvr
