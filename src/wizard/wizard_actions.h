#pragma once
// What the user did on a page, as the pages report it, and what it does.
// The pages only draw and report; wizard_apply carries the action out, so
// tests press the buttons without a window.
#include <string>
#include <utility>

namespace kvr {

struct Wizard;

enum class WizardAction {
    Next,               // "Weiter" (welcome, tools)
    Back,               // "Zurück": tools -> welcome, discs -> tools, build -> discs
    Migrate,            // "Alte Installation übernehmen...": folder dialog
    ShowLicences,       // "Lizenzen anzeigen"
    DownloadPython,     // "Herunterladen (...)" in the Python box
    CancelPython,       // "Abbrechen" of the Python download
    FindPython,         // "Erneut prüfen" in the Python box (after installing python3)
    RetryTools,         // "Erneut prüfen"
    DownloadToolchain,  // "Herunterladen (...)" of the toolchain
    Copy,               // "Kopieren": text to the clipboard
    PickDisc,           // "Datei wählen..." for slot `target`
    ClearDisc,          // "Leeren" for slot `target`
    PickBios,           // "BIOS wählen..."
    ClearBios,          // "Ohne BIOS"
    Build,              // "Bauen"
    CancelBuild,        // "Abbrechen" of the build
    RetryBuild,         // "Erneut versuchen"
    OpenLogFolder,      // "Log-Ordner öffnen"
    Shortcut,           // "Verknüpfung auf dem Desktop"
    ToGames,            // "Zu den Spielen"
    PathConfirm,        // typed path `text` for dialog target `target` ("Übernehmen")
    PathCancel,         // the typed-path field closed without a path
};

struct WizardEvent {
    WizardEvent(WizardAction a, int t = -1, std::string s = {}) : action(a), target(t), text(std::move(s)) {}
    WizardAction action;
    int target = -1;   // slot or dialog target
    std::string text;  // clipboard text or typed path
};

/// Carries one action out; buttons the page would show disabled do nothing.
/// True for "Zu den Spielen" (the wizard is then no longer active).
bool wizard_apply(Wizard& w, const WizardEvent& e);

/// A typed path as the user meant it: surrounding blanks and one pair of
/// quotes (as a file manager's "copy path" gives it) removed.
std::string clean_typed_path(const std::string& text);

}  // namespace kvr
