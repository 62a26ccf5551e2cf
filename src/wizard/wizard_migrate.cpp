/*
 * Runs the two file operations and words their outcome for the user: the migration text goes back
 * to the caller, the shortcut text into shortcut_message.
 */
#include "wizard/wizard_migrate.h"

#include <SDL3/SDL.h>

#include "platform/shortcut.h"
#include "setup/setup_files.h"
#include "wizard/wizard.h"

namespace kvr {

std::string wizard_migrate(const Wizard& w, const std::string& folder) {
    const MigrateResult r = migrate_install(folder, w.root);
    SDL_Log("kvr-collection: Assistent: Übernahme aus %s: %s", folder.c_str(), r.message.c_str());
    return r.message;
}

void wizard_shortcut(Wizard& w) {
    w.shortcut_message = create_shortcut(w.exe) ? "Verknüpfung angelegt." : "Verknüpfung ließ sich nicht anlegen.";
}

}  // namespace kvr
