#pragma once
// Where the controls of the current screen are, for drivers that work the real
// window as a person does (they must know where to click). Off unless the
// environment sets KVR_LOG_ITEMS to 1; then, whenever the visible controls of a
// drawn frame or the pointer's place differ from those of the last logged
// frame, the launcher logs
//     kvr-collection: Elemente N Maus MX MY
//     kvr-collection: Element N X Y W H an|aus|fokus KIND LABEL
//     kvr-collection: Elemente N Ende
// with N counting the logged frames, MX MY the pointer (-1 -1: not over the
// window), the rectangle in window pixels (clipped
// to what shows), "aus" for a disabled control, "fokus" for the one the
// keyboard cursor is on, KIND "Fenster" for an open popup and "Element"
// otherwise, and LABEL as the code wrote it (including any "##" part).

namespace kvr {

/// Reads the environment; call once after the ImGui context exists.
void item_log_init();

/// Logs the control just drawn under `label`: for those that ImGui does not
/// tell by itself (a closed combo box; its label then carries what it shows).
void item_log_last(const char* label);

/// Call after ImGui::Render: logs this frame's controls when they changed.
void item_log_frame();

}  // namespace kvr
