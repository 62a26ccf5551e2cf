#pragma once
// What every wizard page shares: the page heading and the few ways a page
// shows text. Texts of the system or of a script are never read as a format.
#include <imgui.h>

#include <string_view>

#include "ui/text_colors.h"

namespace kvr {

/// The page's title in `heading` (nullptr: the current font), then the greyed
/// line "<series> · Schritt <step> von <steps>", then a separator.
void page_header(ImFont* heading, const char* title, const char* series, int step, int steps);

/// One line of text in a colour.
void colored_text(const ImVec4& colour, std::string_view text);

/// Text wrapped at the window's edge.
void wrapped_text(std::string_view text);

/// Text wrapped at the window's edge, in a colour.
void wrapped_colored(const ImVec4& colour, std::string_view text);

}  // namespace kvr
