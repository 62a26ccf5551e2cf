#pragma once
// What every wizard page shares: the text colours and the page heading.
#include <imgui.h>

namespace kvr {

inline constexpr ImVec4 kRed(0.95f, 0.40f, 0.35f, 1.0f);     // failures
inline constexpr ImVec4 kYellow(0.95f, 0.75f, 0.20f, 1.0f);  // hints, pending states
inline constexpr ImVec4 kGreen(0.40f, 0.85f, 0.45f, 1.0f);   // success

/// The page's title in `heading` (nullptr: the current font), then the greyed
/// line "<series> · Schritt <step> von <steps>", then a separator.
void page_header(ImFont* heading, const char* title, const char* series, int step, int steps);

/// Wrapped text in a colour.
void text_wrapped_colored(const ImVec4& colour, const char* text);

}  // namespace kvr
