/*
 * Carries out the events that the pages collect, one switch case per action. Guards test the
 * wizard's state again at this point, so an event that no longer fits is dropped without a
 * message. The work itself is done by the flow, migration and licence functions; this code decides
 * whether they may run. ToGames on the last page is the one action that yields true.
 */
#include "wizard/wizard_actions.h"

#include <SDL3/SDL.h>

#include "collection/project_layout.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_licenses.h"
#include "wizard/wizard_migrate.h"

namespace kvr {

namespace {

// A file URL of a folder: "file://" + path, with the third slash that a
// drive-letter path ("C:/...") lacks.
std::string folder_url(const std::string& path) {
    return path.empty() || path[0] == '/' ? "file://" + path : "file:///" + path;
}

}  // namespace

bool wizard_apply(Wizard& w, const WizardEvent& e) {
    switch (e.action) {
        case WizardAction::Next:
            // Moves forward through wizard_goto because entering a page has side effects, such as
            // starting the tool check. Other steps ignore Next.
            if (w.step == WizardStep::Welcome && !w.root.empty()) wizard_goto(w, WizardStep::Tools);
            else if (w.step == WizardStep::Tools && tools_next_enabled(w)) wizard_goto(w, WizardStep::Discs);
            break;
        case WizardAction::Back:
            // Going back also gives up a build that waits for a disc check;
            // it would otherwise pull the page forward again.
            w.pending_step = -1;
            // Sets the step directly, not through wizard_goto, so going back does not trigger the
            // page's side effects. The build page can be left only when no build process exists.
            if (w.step == WizardStep::Tools) w.step = WizardStep::Welcome;
            else if (w.step == WizardStep::Discs) w.step = WizardStep::Tools;
            else if (w.step == WizardStep::Build && !w.build) w.step = WizardStep::Discs;
            break;
        case WizardAction::Migrate:
            if (!pick_open(w)) open_pick_dialog(w, kPickMigration);
            break;
        case WizardAction::ShowLicences:
            load_licenses(w);
            break;
        case WizardAction::DownloadPython:
            // The fetch is given the project folder, so without one there is nothing to start.
            if (!w.root.empty()) w.python_fetch.start(w.root);
            break;
        case WizardAction::CancelPython:
            w.python_fetch.cancel();
            break;
        case WizardAction::FindPython:
            find_python_again(w);
            break;
        case WizardAction::RetryTools:
            // No new tool check starts while the toolchain is still downloading.
            if (!w.toolchain_fetch) start_tools_check(w);
            break;
        case WizardAction::DownloadToolchain:
            if (!w.toolchain_fetch && !w.python.empty()) start_toolchain_fetch(w);
            break;
        case WizardAction::Copy:
            SDL_SetClipboardText(e.text.c_str());
            break;
        case WizardAction::PickDisc:
            // The range test keeps the default -1 and the dialog targets 100, 200 and 300 from
            // being used as slot indexes.
            if (e.target >= 0 && e.target < static_cast<int>(w.slots.size()) && !pick_open(w))
                open_pick_dialog(w, e.target);
            break;
        case WizardAction::ClearDisc:
            // An empty path clears the slot, which means that this game is not built.
            if (e.target >= 0 && e.target < static_cast<int>(w.slots.size())) set_disc(w, e.target, "");
            break;
        case WizardAction::PickBios:
            if (!pick_open(w)) open_pick_dialog(w, kPickBios);
            break;
        case WizardAction::ClearBios:
            // An empty path selects the bundled OpenBIOS; the reason an earlier image was refused
            // goes with it.
            w.bios.clear();
            w.bios_message.clear();
            break;
        case WizardAction::Build:
            // If a disc check is still running, wizard_goto holds the build back until none runs.
            if (build_enabled(w)) wizard_goto(w, WizardStep::Build);
            break;
        case WizardAction::CancelBuild:
            cancel_build(w);
            break;
        case WizardAction::RetryBuild:
            if (!w.build) start_build(w);
            break;
        case WizardAction::OpenLogFolder:
            SDL_OpenURL(folder_url(w.root + "/" + layout::kPlay).c_str());
            break;
        case WizardAction::Shortcut:
            wizard_shortcut(w);
            break;
        case WizardAction::ToGames:
            // Leaves the switch and returns false, so a stray event cannot close the wizard from
            // another page.
            if (w.step != WizardStep::Done) break;
            w.active = false;
            return true;
        case WizardAction::Browse:
            if (!pick_open(w) && !w.browser.open) open_wizard_browser(w, e.target);
            break;
        case WizardAction::BrowserDone:
            // The text is empty when the browser was cancelled.
            close_wizard_browser(w, e.text);
            break;
        case WizardAction::ScanFolder:
            if (!pick_open(w) && !w.scan.running) open_pick_dialog(w, kPickScanFolder);
            break;
        case WizardAction::BrowseScanFolder:
            // A scan takes one folder at a time, so this needs no open dialog, no running scan and
            // no open browser.
            if (!pick_open(w) && !w.scan.running && !w.browser.open) open_wizard_browser(w, kPickScanFolder);
            break;
        case WizardAction::CancelScan:
            disc_scan_stop(w.scan);
            break;
        case WizardAction::ComposeReport:
            compose_report(w);
            break;
        case WizardAction::SaveReport:
            save_report(w);
            break;
        case WizardAction::DiscardReport:
            // An empty list means that no report is being shown, so clearing it is all that
            // discarding takes.
            w.report.clear();
            break;
        case WizardAction::OpenReportFolder:
            SDL_OpenURL(folder_url(w.root + "/play/reports").c_str());
            break;
    }
    return false;
}

}  // namespace kvr
