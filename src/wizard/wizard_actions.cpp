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

std::string clean_typed_path(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    std::string s = text.substr(b, text.find_last_not_of(blanks) - b + 1);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

bool wizard_apply(Wizard& w, const WizardEvent& e) {
    switch (e.action) {
        case WizardAction::Next:
            if (w.step == WizardStep::Welcome && !w.root.empty()) wizard_goto(w, WizardStep::Tools);
            else if (w.step == WizardStep::Tools && tools_next_enabled(w)) wizard_goto(w, WizardStep::Discs);
            break;
        case WizardAction::Back:
            // Going back also gives up a build that waits for a disc check;
            // it would otherwise pull the page forward again.
            w.pending_step = -1;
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
            if (!w.root.empty()) w.python_fetch.start(w.root);
            break;
        case WizardAction::CancelPython:
            w.python_fetch.cancel();
            break;
        case WizardAction::FindPython:
            find_python_again(w);
            break;
        case WizardAction::RetryTools:
            if (!w.toolchain_fetch) start_tools_check(w);
            break;
        case WizardAction::DownloadToolchain:
            if (!w.toolchain_fetch && !w.python.empty()) start_toolchain_fetch(w);
            break;
        case WizardAction::Copy:
            SDL_SetClipboardText(e.text.c_str());
            break;
        case WizardAction::PickDisc:
            if (e.target >= 0 && e.target < static_cast<int>(w.slots.size()) && !pick_open(w))
                open_pick_dialog(w, e.target);
            break;
        case WizardAction::ClearDisc:
            if (e.target >= 0 && e.target < static_cast<int>(w.slots.size())) set_disc(w, e.target, "");
            break;
        case WizardAction::PickBios:
            if (!pick_open(w)) open_pick_dialog(w, kPickBios);
            break;
        case WizardAction::ClearBios:
            w.bios.clear();
            w.bios_message.clear();
            break;
        case WizardAction::Build:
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
            if (w.step != WizardStep::Done) break;
            w.active = false;
            return true;
        case WizardAction::PathConfirm: {
            const std::string path = clean_typed_path(e.text);
            if (!path.empty()) deliver_pick(w, e.target, path);
            break;
        }
        case WizardAction::PathCancel:
            w.path_entry_target = kPickNone;
            break;
    }
    return false;
}

}  // namespace kvr
