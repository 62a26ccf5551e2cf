#pragma once
// The Android wizard as the launcher hosts it: the flow (android_flow.h) plus
// its three pages. android_draw advances the flow and draws the current page.
#include "wizard/android_flow.h"

struct ImFont;

namespace kvr {

/// Once per frame while the wizard is active: advances every process, then
/// draws the page of `step` inside the current window (`font` for the
/// heading; null for the current font). True when the user leaves the wizard
/// ("Zurück" on the tools page, "Zur Startseite" on the phone page); the
/// launcher then calls android_shutdown and clears active.
bool android_draw(AndroidWizard& wizard, ImFont* font);

}  // namespace kvr
