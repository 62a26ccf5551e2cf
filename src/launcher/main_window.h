#pragma once
// The launcher's OS window and the full-height ImGui window "##main" that
// every screen draws into: the size the window opens at, the smallest size
// the home screen fits into, the centred column on wide windows, scrolling
// when a screen is taller than the window, and the events that end the loop.
//
// Frame loop (launcher_main), around whichever screen is drawn:
//     main_window_begin(scale);  ...screen...  main_window_end();
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_video.h>

namespace kvr {

struct WindowSize {
    int w = 0;
    int h = 0;
};

/// Size of the window at display scale 1 when the display has room for it.
inline constexpr WindowSize kDefaultWindowSize{960, 600};

/// Smallest window, at display scale 1, that holds the whole home screen
/// without scrolling: both games built with their texture rows, one status
/// line, the preset row and the full action row (with "Spiel hinzufügen /
/// neu bauen..."). Measured with the launcher's fonts at scales 1 and 2.
inline constexpr WindowSize kHomeMinimumSize{720, 560};

/// Widest column, at display scale 1, that the screens are laid out in; a
/// wider window keeps its content centred at this width.
inline constexpr float kColumnWidth = 960.0f;

/// kDefaultWindowSize times `scale`, no larger than `usable` (the display's
/// usable area; a zero side means unknown and does not limit).
WindowSize initial_window_size(float scale, WindowSize usable);

/// kHomeMinimumSize times `scale` (rounded up), no larger than `usable`.
WindowSize minimum_window_size(float scale, WindowSize usable);

/// `size` made smaller where the window's frame (`frame`: the borders and
/// title bar summed per axis, known once the window exists) would push it
/// beyond `usable`, so that the title bar stays on the display.
WindowSize fit_with_frame(WindowSize size, WindowSize frame, WindowSize usable);

/// Begins "##main" over the main viewport's full height, as a column of at
/// most kColumnWidth x `scale` centred in it. It scrolls, with a visible
/// scrollbar, when the screen is taller (or wider) than the window, and
/// keyboard and gamepad navigation scroll the focused item into view.
void main_window_begin(float scale);
/// Ends what main_window_begin began.
void main_window_end();

/// True for an event that ends the frame loop: a quit, or a close request
/// (the window's close button) for the window with id `window`.
bool event_ends_loop(const SDL_Event& ev, SDL_WindowID window);

}  // namespace kvr
