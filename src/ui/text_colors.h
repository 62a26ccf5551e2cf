#pragma once
// The text colours of the launcher's screens and of both setup wizards.
#include <imgui.h>

namespace kvr {

inline constexpr ImVec4 kRed(0.95f, 0.40f, 0.35f, 1.0f);     ///< failures
inline constexpr ImVec4 kYellow(0.95f, 0.75f, 0.20f, 1.0f);  ///< hints, pending states; the launcher's warnings
inline constexpr ImVec4 kGreen(0.40f, 0.85f, 0.45f, 1.0f);   ///< success, readiness

}  // namespace kvr
