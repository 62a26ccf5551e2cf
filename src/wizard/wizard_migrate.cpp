#include "wizard/wizard_migrate.h"

#include "wizard/wizard.h"

namespace kvr {

std::string wizard_migrate(const Wizard&, const std::string&) { return "Übernahme noch nicht verfügbar."; }

void wizard_shortcut(Wizard& w) { w.shortcut_message = "Verknüpfung ließ sich nicht anlegen."; }

}  // namespace kvr
