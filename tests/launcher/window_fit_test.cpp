// The window fits its content: the size it opens at and its minimum size,
// measured on the home screen with the launcher's own fonts at display
// scales 1 and 2; the centred column on a large window; scrolling, with the
// keyboard's focus kept in view, when the window is too small; and the
// events that end the frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "launcher/main_window.h"
#include "launcher_screen.h"

namespace kvr {
namespace {

using test::LauncherScreen;

// Everything the home screen can show at once but the texture panel's line:
// one status line (it wraps on a narrow window), both cards with their
// texture rows, the preset row and the full action row.
void full_home(LauncherScreen& s) {
    s.home.status = "Kalvaro 2 ließ sich nicht starten: keine Berechtigung zum Ausführen.";
}

bool fits_at(LauncherScreen& s, float w, float h) {
    s.resize(ImVec2(w, h));
    s.frames(3);
    return LauncherScreen::fits();
}

// Smallest value in [lo, hi] for which `ok` holds (ok is monotone).
int smallest(int lo, int hi, const std::function<bool(int)>& ok) {
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (ok(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

TEST(WindowFit, TheMinimumSizeHoldsTheWholeHomeScreenAtScaleOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        LauncherScreen s(scale);
        full_home(s);
        const int tall = static_cast<int>(3000 * scale);
        const int w = smallest(200, static_cast<int>(2000 * scale), [&](int x) { return fits_at(s, x, tall); });
        const int h = smallest(200, tall, [&](int y) { return fits_at(s, w, y); });
        std::printf("home screen at scale %.1f: %d x %d\n", scale, w, h);
        const WindowSize min = minimum_window_size(scale, {});
        EXPECT_GE(min.w, w) << "the home screen no longer fits the minimum width";
        EXPECT_GE(min.h, h) << "the home screen no longer fits the minimum height";
        // Not much larger than needed either: the user may make it that small.
        EXPECT_LE(min.w, w + 40 * scale);
        EXPECT_LE(min.h, h + 40 * scale);
    }
}

TEST(WindowFit, TheHomeScreenFitsTheMinimumAndTheInitialSizeAtEveryScale) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        LauncherScreen s(scale);
        full_home(s);
        const WindowSize min = minimum_window_size(scale, {});
        EXPECT_TRUE(fits_at(s, min.w, min.h)) << min.w << " x " << min.h;
        const WindowSize start = initial_window_size(scale, {});
        EXPECT_TRUE(fits_at(s, start.w, start.h)) << start.w << " x " << start.h;
    }
}

TEST(WindowFit, SizesFollowTheScaleAndStayOnTheDisplay) {
    struct Case {
        float scale;
        WindowSize usable;
        WindowSize start, min;
    };
    const WindowSize m = kHomeMinimumSize;
    const Case cases[] = {
        {1.0f, {}, {960, 600}, m},
        {1.5f, {}, {1440, 900}, {static_cast<int>(std::ceil(m.w * 1.5)), static_cast<int>(std::ceil(m.h * 1.5))}},
        {2.0f, {3840, 2160}, {1920, 1200}, {m.w * 2, m.h * 2}},
        // A display with less room: both sizes are held to it.
        {1.5f, {1280, 800}, {1280, 800}, {std::min(1280, m.w * 3 / 2), std::min(800, m.h * 3 / 2)}},
        {1.0f, {700, 400}, {700, 400}, {std::min(700, m.w), std::min(400, m.h)}},
        {0.0f, {}, {960, 600}, m},  // no scale known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " on " << c.usable.w << "x" << c.usable.h);
        const WindowSize start = initial_window_size(c.scale, c.usable);
        const WindowSize min = minimum_window_size(c.scale, c.usable);
        EXPECT_EQ(start.w, c.start.w);
        EXPECT_EQ(start.h, c.start.h);
        EXPECT_EQ(min.w, c.min.w);
        EXPECT_EQ(min.h, c.min.h);
        EXPECT_LE(min.w, start.w);
        EXPECT_LE(min.h, start.h);
    }
}

TEST(WindowFit, TheFrameOfTheWindowStaysOnTheDisplayToo) {
    struct Case {
        WindowSize size, frame, usable, fitted;
    };
    const Case cases[] = {
        {{1680, 1032}, {16, 50}, {1920, 1032}, {1680, 982}},  // 175 % on a 1080p laptop: the title bar fits again
        {{960, 600}, {16, 40}, {1920, 1040}, {960, 600}},     // room enough: unchanged
        {{960, 600}, {0, 0}, {960, 600}, {960, 600}},         // no frame (no window manager)
        {{960, 600}, {16, 40}, {}, {960, 600}},               // display unknown
        {{700, 400}, {20, 30}, {700, 400}, {680, 370}},
    };
    for (const Case& c : cases) {
        const WindowSize f = fit_with_frame(c.size, c.frame, c.usable);
        EXPECT_EQ(f.w, c.fitted.w);
        EXPECT_EQ(f.h, c.fitted.h);
    }
}

TEST(WindowFit, ALargeWindowKeepsTheContentInACentredColumn) {
    LauncherScreen s(1.0f, ImVec2(1280, 1000));
    s.frames(3);
    ImGuiWindow* main = LauncherScreen::main();
    ASSERT_NE(main, nullptr);
    EXPECT_FLOAT_EQ(main->Size.x, kColumnWidth);
    EXPECT_FLOAT_EQ(main->Pos.x, (1280 - kColumnWidth) / 2);
    EXPECT_FLOAT_EQ(main->Size.y, 1000);
    for (int i = 0; i < 2; ++i) {
        ImGuiWindow* card = LauncherScreen::card(i);
        ASSERT_NE(card, nullptr);
        EXPECT_GE(card->Pos.x, main->Pos.x);
        EXPECT_LE(card->Pos.x + card->Size.x, main->Pos.x + main->Size.x);
    }
    EXPECT_TRUE(LauncherScreen::fits());

    // A window narrower than the column gets the full width.
    s.resize(ImVec2(900, 1000));
    s.frames(2);
    EXPECT_FLOAT_EQ(main->Pos.x, 0);
    EXPECT_FLOAT_EQ(main->Size.x, 900);
}

TEST(WindowFit, ATooSmallWindowScrollsAndTheKeyboardFocusStaysInView) {
    LauncherScreen s(1.0f, ImVec2(820, 320));
    full_home(s);
    ImGuiID spielen = 0, beenden = 0;
    ImRect spielen_rect;
    s.after_beenden = [&] {
        beenden = ImGui::GetItemID();
        spielen = ImGui::GetID("Spielen");  // same ID scope as the row's buttons
        spielen_rect = ImGui::GetCurrentContext()->LastItemData.Rect;  // same row as "Spielen"
    };
    s.frames(3);
    ImGuiWindow* main = LauncherScreen::main();
    ASSERT_NE(main, nullptr);
    ASSERT_GT(main->ScrollMax.y, 0.0f) << "the screen is taller than the window";
    EXPECT_TRUE(main->ScrollbarY) << "with a visible scrollbar";
    EXPECT_FLOAT_EQ(main->Scroll.y, 0.0f);
    EXPECT_GT(spielen_rect.Min.y, main->InnerClipRect.Max.y) << "the action row starts below the window";

    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const auto in_view = [&] {
        return spielen_rect.Min.y >= main->InnerClipRect.Min.y && spielen_rect.Max.y <= main->InnerClipRect.Max.y;
    };
    // Down through the screen until "Spielen" has the focus.
    int presses = 0;
    while (g.NavId != spielen && presses++ < 40) s.key(ImGuiKey_DownArrow);
    ASSERT_EQ(g.NavId, spielen) << "the navigation never reached the action row";
    s.frames(2);
    EXPECT_GT(main->Scroll.y, 0.0f);
    EXPECT_TRUE(in_view()) << "the focused button was not scrolled into view";
    s.key(ImGuiKey_RightArrow);
    EXPECT_EQ(g.NavId, beenden);
    EXPECT_TRUE(in_view());

    // And back up to the first card: it comes back into view.
    ImGuiWindow* first = LauncherScreen::card(0);
    ASSERT_NE(first, nullptr);
    presses = 0;
    while (first->Pos.y < main->InnerClipRect.Min.y && presses++ < 40) s.key(ImGuiKey_UpArrow);
    EXPECT_GE(first->Pos.y, main->InnerClipRect.Min.y);
}

TEST(WindowFit, OnlyAQuitOrThisWindowsCloseButtonEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    EXPECT_TRUE(event_ends_loop(quit, 7));
    SDL_Event close{};
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    close.window.windowID = 7;
    EXPECT_TRUE(event_ends_loop(close, 7));
    close.window.windowID = 8;  // a dialog's or another window's close button
    EXPECT_FALSE(event_ends_loop(close, 7));
    SDL_Event hidden{};
    hidden.type = SDL_EVENT_WINDOW_HIDDEN;
    hidden.window.windowID = 7;
    EXPECT_FALSE(event_ends_loop(hidden, 7));
}

}  // namespace
}  // namespace kvr
