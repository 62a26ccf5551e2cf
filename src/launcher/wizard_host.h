#pragma once
// The PC setup wizard as a screen of the launcher: when it opens at start-up
// or from the home screen, its screen with the launcher's own way back, and
// what the launcher refreshes when it closes. The shutdown is
// wizard_shutdown, after the texture worker, before the Android wizard.
#include <vector>

#include "collection/game_catalogue.h"

struct ImFont;

namespace kvr {

struct Wizard;
struct Options;
struct HomeState;
struct TextureImport;
struct PresetState;

/// Rule 4 of the first-screen choice (after autostart and the Android page):
/// no game is built, or a setup page was asked for.
bool wizard_first_screen(int built_games, int setup_page);

/// Opens the wizard at start-up: discs of the installed games reused when a
/// setup page was given, that page when it is 0..4; logs "Startseite: Assistent".
void wizard_open_at_start(Wizard& w, const WizardContext& context, int setup_page);

/// The wizard's screen of one frame: the wizard, then "Zur Startseite" when a
/// game is built, nothing runs and the page is not the last. True when the
/// wizard is to close.
bool wizard_screen(Wizard& w, ImFont* heading, bool any_built);

/// The home screen's "Spiel hinzufügen / neu bauen..." after "Beenden" (on
/// the same line), disabled while busy; only with a project folder. True
/// when pressed.
bool wizard_home_button(bool project_known, bool busy);

/// Leaves the wizard: shuts it down, rescans the games, refreshes the texture
/// panel and the preset selector, and selects the first built game.
void wizard_close(Wizard& w, std::vector<GameEntry>& games, const LauncherFolders& folders, const Options& options,
                  HomeState& home, TextureImport& tex, PresetState& presets);

}  // namespace kvr
