// The built-in file browser, drawn in place of the page while it is open.
#include <SDL3/SDL.h>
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
    // The folder on screen is logged once the navigation cursor stands in its
    // list (two frames after it was first drawn), so that whoever follows
    // the log may go on with keys from there.
    if (w.browser.folder != w.browser_shown) {
        w.browser_shown = w.browser.folder;
        w.browser_frames = 0;
    } else if (++w.browser_frames == 2) {
        SDL_Log("kvr-collection: Dateiauswahl: Ordner %s", w.browser.folder.c_str());
    }
    for (const BrowserEvent& e : browser_draw(w.browser, view)) browser_apply(w.browser, e);
    if (w.browser.done)
        out.push_back({WizardAction::BrowserDone, w.browser_target, w.browser.chosen ? w.browser.result : std::string()});
}

}  // namespace kvr
