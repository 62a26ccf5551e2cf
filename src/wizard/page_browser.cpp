// The built-in file browser, drawn in place of the page while it is open.
#include <imgui.h>

#include "browser/browser_draw.h"
#include "wizard/wizard.h"
#include "wizard/wizard_pages.h"

namespace kvr {

void draw_browser_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    BrowserView view;
    view.heading = heading;
    view.heading_size = heading ? heading->LegacySize : 0.0f;
    view.scale = w.scale;
    // The browser's own steps (folders, selection, type-ahead) apply at once;
    // the wizard hears only of the end.
    for (const BrowserEvent& e : browser_draw(w.browser, view)) browser_apply(w.browser, e);
    if (w.browser.done)
        out.push_back({WizardAction::BrowserDone, w.browser_target, w.browser.chosen ? w.browser.result : std::string()});
}

}  // namespace kvr
