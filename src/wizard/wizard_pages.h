#pragma once
// The five pages: ImGui drawing only. Each draws its page from the wizard's
// state and appends what the user pressed; widgets that edit a value in
// place (checkboxes, the build type, the job count) are bound to the
// wizard's fields, and the built-in browser runs its own steps.
#include <vector>

#include "wizard/wizard_actions.h"

struct ImFont;

namespace kvr {

struct Wizard;
struct RootCheck;
using WizardEvents = std::vector<WizardEvent>;

/// Name of the licence popup, for the code that opens it and the code that draws it.
inline constexpr const char* kLicencesPopup = "Lizenzen";

void draw_welcome_page(Wizard& w, ImFont* heading, WizardEvents& out);
void draw_tools_page(Wizard& w, ImFont* heading, WizardEvents& out);
void draw_discs_page(Wizard& w, ImFont* heading, WizardEvents& out);
void draw_build_page(Wizard& w, ImFont* heading, WizardEvents& out);
void draw_done_page(Wizard& w, ImFont* heading, WizardEvents& out);
/// The built-in browser in place of the page (Wizard::browser open).
void draw_browser_page(Wizard& w, ImFont* heading, WizardEvents& out);

/// The folder-rule texts of a failed check, in red: every failed rule, or
/// with `all` false only the low-space one.
void draw_root_rules(const RootCheck& c, bool all);

/// Draws the current page, or the browser while it is open (no update).
void draw_wizard_page(Wizard& w, ImFont* heading, WizardEvents& out);

}  // namespace kvr
