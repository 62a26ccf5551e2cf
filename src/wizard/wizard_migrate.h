#pragma once
// The wizard's hand-over to the setup's file operations: taking over an old
// installation and the desktop shortcut.
#include <string>

namespace kvr {

struct Wizard;

/// Takes the old installation in `folder` over into the wizard's project
/// folder; returns the text the welcome page shows.
std::string wizard_migrate(const Wizard& w, const std::string& folder);

/// "Verknüpfung auf dem Desktop": creates the shortcut to the launcher and
/// sets the done page's message.
void wizard_shortcut(Wizard& w);

}  // namespace kvr
