/*
 * Saves the window's rendered pixels as a PNG and decides in which frame that happens. write_shot
 * reads through the current GL context, so it has to run on the thread that owns it, while the
 * frame's image is still in the read buffer. The timing functions hold no state; the caller keeps
 * the frame count and the done flag.
 */
#include "launcher/screenshot.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdlib>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UNUSED
#include <stb_image_write.h>

namespace kvr {

namespace {

// stb's PNG writer opens files with fopen; go through SDL's streams so that a
// UTF-8 path works on every platform.
void write_to_stream(void* context, void* data, int size) {
    auto* ok_io = static_cast<std::pair<SDL_IOStream*, bool>*>(context);
    // After one failed write the remaining chunks are skipped, and write_shot sees the flag at the
    // end.
    if (!ok_io->second) return;
    if (SDL_WriteIO(ok_io->first, data, static_cast<size_t>(size)) != static_cast<size_t>(size))
        ok_io->second = false;
}

}  // namespace

bool write_shot(SDL_Window* window, const std::string& path) {
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window, &w, &h) || w <= 0 || h <= 0) return false;
    std::vector<unsigned char> pixels;
    try {
        // Four bytes per pixel match GL_RGBA, and rows of that size need no padding under GL's
        // default pack alignment of 4.
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL delivers the bottom row first while PNG starts at the top. The setting is global to stb's
    // writer.
    stbi_flip_vertically_on_write(1);
    SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "wb");
    if (!io) return false;
    std::pair<SDL_IOStream*, bool> ctx{io, true};
    const int written = stbi_write_png_to_func(write_to_stream, &ctx, w, h, 4, pixels.data(), w * 4);
    // Closing can still fail while flushing buffered data, so its result counts towards success.
    const bool closed = SDL_CloseIO(io);
    const bool ok = written != 0 && ctx.second && closed;
    if (!ok) SDL_RemovePath(path.c_str());
    return ok;
}

uint64_t shot_due_ms(uint64_t first_frame_ticks, int shot_delay) {
    return first_frame_ticks + static_cast<uint64_t>(shot_delay > 0 ? shot_delay : 0);
}

bool shot_falls_due(bool wanted, bool done, int frames, uint64_t now_ms, uint64_t due_ms) {
    return wanted && !done && frames > 4 && now_ms >= due_ms;
}

int shot_after_runs_from_env() {
    const char* v = SDL_getenv("KVR_SHOT_AFTER_RUNS");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // The whole text must be a number from 1 to 999: "12" gives 12, while "12x", "-3" and "1000"
    // give 0.
    return *end == '\0' && n > 0 && n < 1000 ? static_cast<int>(n) : 0;
}

}  // namespace kvr
