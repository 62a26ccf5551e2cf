// The floor for the launcher's start-up: an SDL3 window with an OpenGL 3.3
// core context of the launcher's size that clears, swaps, and writes the same
// screenshot after the same number of frames, logging it the same way.
//   startup_empty_gl --shot FILE
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>
#include <SDL3/SDL_opengl.h>

#include <cstring>
#include <string>

#include "launcher/main_window.h"
#include "launcher/screenshot.h"

int main(int argc, char** argv) {
    std::string shot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) shot = argv[i + 1];
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("startup_empty_gl: SDL_Init: %s", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    const SDL_DisplayID display = SDL_GetPrimaryDisplay();
    const float content_scale = SDL_GetDisplayContentScale(display);
    SDL_Rect usable{};
    const kvr::WindowSize room =
        SDL_GetDisplayUsableBounds(display, &usable) ? kvr::WindowSize{usable.w, usable.h} : kvr::WindowSize{};
    const kvr::WindowSize size = kvr::initial_window_size(content_scale > 0.0f ? content_scale : 1.0f, room);
    SDL_Window* window = SDL_CreateWindow("empty", size.w, size.h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        SDL_Log("startup_empty_gl: %s", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    bool running = true;
    bool shot_done = false;
    for (int frames = 0; running; ++frames) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
            if (ev.type == SDL_EVENT_QUIT) running = false;
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.06f, 0.07f, 0.11f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (kvr::shot_falls_due(!shot.empty(), shot_done, frames, SDL_GetTicks(), 0)) {
            shot_done = true;
            const bool ok = kvr::write_shot(window, shot);
            SDL_Log("startup_empty_gl: Screenshot %s %s", shot.c_str(), ok ? "ok" : "FEHLER");
        }
        SDL_GL_SwapWindow(window);
        if (shot_done) SDL_Delay(16);  // idle until asked to end, as the launcher would
    }
    SDL_GL_DestroyContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
