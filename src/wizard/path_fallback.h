#pragma once
// What a page shows in place of a file dialog that cannot be shown (no
// desktop portal, no zenity): the notice and a field for the path. It hands
// the path over exactly as a dialog would (WizardAction::PathConfirm ->
// deliver_pick), so the rules for picked paths apply to typed ones too.
// A built-in file browser can take this place without touching the pages.
#include "wizard/wizard_pages.h"

namespace kvr {

/// Draws the fallback for dialog `target` when the wizard asks for it there
/// (Wizard::path_entry_target); nothing otherwise.
void draw_path_fallback(Wizard& w, int target, WizardEvents& out);

}  // namespace kvr
