/*
 * Computes the launcher's window sizes and wraps each frame's screen in one centred ImGui column.
 * The size functions scale a base size first and cap it to the usable area afterwards, so on a
 * small display even the minimum comes out below its scaled value.
 */
#include "launcher/main_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace kvr {

namespace {

// The 0.01 taken off keeps float noise from adding a pixel: 560 at scale 1.33 is 744.8 and gives
// 745, while 1080.001 stays 1080.
int scaled(int size, float scale) { return static_cast<int>(std::ceil(static_cast<float>(size) * scale - 0.01f)); }

int limit(int size, int usable) { return usable > 0 ? std::min(size, usable) : size; }

}  // namespace

WindowSize initial_window_size(float scale, WindowSize usable) {
    const float s = scale > 0.0f ? scale : 1.0f;
    return {limit(scaled(kDefaultWindowSize.w, s), usable.w), limit(scaled(kDefaultWindowSize.h, s), usable.h)};
}

WindowSize minimum_window_size(float scale, WindowSize usable) {
    const float s = scale > 0.0f ? scale : 1.0f;
    return {limit(scaled(kHomeMinimumSize.w, s), usable.w), limit(scaled(kHomeMinimumSize.h, s), usable.h)};
}

WindowSize fit_with_frame(WindowSize size, WindowSize frame, WindowSize usable) {
    // A side shrinks only when it and its frame exceed a known room: 1000 with 40 of frame in 1020
    // becomes 980. The floor of 1 keeps the side positive when the frame alone fills the room.
    const auto fit = [](int side, int extra, int room) {
        return room > 0 && side + extra > room ? std::max(1, room - extra) : side;
    };
    return {fit(size.w, frame.w, usable.w), fit(size.h, frame.h, usable.h)};
}

void main_window_begin(float scale) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float column = std::min(vp->Size.x, std::floor(kColumnWidth * scale));
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + std::floor((vp->Size.x - column) / 2.0f), vp->Pos.y));
    ImGui::SetNextWindowSize(ImVec2(column, vp->Size.y));
    // The frame's clear colour is the window colour, so the column has no
    // edge of its own; a border would stand in the middle of a wide window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    // Begin has read the border size by now, so popping here lets windows begun inside the column
    // keep the style's border.
    ImGui::PopStyleVar();
}

void main_window_end() { ImGui::End(); }

bool event_ends_loop(const SDL_Event& ev, SDL_WindowID window) {
    if (ev.type == SDL_EVENT_QUIT) return true;
    return ev.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && ev.window.windowID == window;
}

}  // namespace kvr
