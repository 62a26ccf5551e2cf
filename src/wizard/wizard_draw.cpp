/*
 * Runs one frame of the wizard: background work is advanced first, then the page, or the open
 * browser in its place, is drawn, and the events gathered while drawing are applied last.
 */
#include <imgui.h>

#include "wizard/wizard.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"

namespace kvr {

void draw_wizard_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    if (w.browser.open) {
        draw_browser_page(w, heading, out);
        return;
    }
    switch (w.step) {
        case WizardStep::Welcome: draw_welcome_page(w, heading, out); break;
        case WizardStep::Tools: draw_tools_page(w, heading, out); break;
        case WizardStep::Discs: draw_discs_page(w, heading, out); break;
        case WizardStep::Build: draw_build_page(w, heading, out); break;
        case WizardStep::Done: draw_done_page(w, heading, out); break;
    }
}

bool wizard_draw(Wizard& w, ImFont* heading_font) {
    wizard_update(w);
    WizardEvents events;
    draw_wizard_page(w, heading_font, events);
    bool closed = false;
    // wizard_apply stands left of the || so that it runs for each event, even after one has closed
    // the wizard.
    for (const WizardEvent& e : events) closed = wizard_apply(w, e) || closed;
    return closed;
}

}  // namespace kvr
