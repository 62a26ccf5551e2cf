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
    Browse,             // the built-in browser for dialog target `target` ("Im Launcher durchsuchen...", gamepad)
    BrowserDone,        // the browser ended: `text` is the path picked for `target`, "" when cancelled
    ScanFolder,         // "Ordner durchsuchen...": a folder dialog, then the scan
    BrowseScanFolder,   // the same with the built-in browser (gamepad)
    CancelScan,         // "Abbrechen" of the folder scan
    ComposeReport,      // "Fehlerbericht speichern": the report's contents are shown first
    SaveReport,         // "Speichern" under the shown contents
    DiscardReport,      // "Abbrechen" under the shown contents
    OpenReportFolder,   // "Ordner öffnen" after saving
};

struct WizardEvent {
    WizardEvent(WizardAction a, int t = -1, std::string s = {}) : action(a), target(t), text(std::move(s)) {}
    WizardAction action;
    int target = -1;   // slot or dialog target
    std::string text;  // clipboard text, or the path the browser picked
};

/// Carries one action out; buttons the page would show disabled do nothing.
/// True for "Zu den Spielen" (the wizard is then no longer active).
bool wizard_apply(Wizard& w, const WizardEvent& e);

}  // namespace kvr
