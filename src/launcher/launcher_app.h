#pragma once
// The windowed launcher: start-up, the frame loop and the shutdown order.
#include <string>

struct ImFont;

namespace kvr {

struct LauncherFonts {
    ImFont* body = nullptr;     // ImGui's default font: the first one that loaded
    ImFont* heading = nullptr;  // bold, else regular, else the built-in font
    float heading_size = 0.0f;  // pixel size to push the heading font with
};

/// Adds "LatoLatin-Regular.ttf" (22 px) and "LatoLatin-Bold.ttf" (34 px), both
/// times `scale`, from `fonts_dir` to the current ImGui context, with ImGui's
/// built-in font when the regular one is missing. Never fails.
LauncherFonts load_fonts(const std::string& fonts_dir, float scale);

/// The launcher's style and colours, scaled by `scale`, on the current context.
void apply_style(float scale);

/// The whole program: console modes or the window. Returns the exit code.
int launcher_main(int argc, char** argv);

}  // namespace kvr
