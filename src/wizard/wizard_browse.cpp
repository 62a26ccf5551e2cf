// The built-in file browser in place of a file dialog.
#include <SDL3/SDL.h>

#include "setup/cue_sheet.h"
#include "wizard/wizard_flow.h"

namespace kvr {

namespace {

// Where the browser opens: at what is chosen for the target, else at an
// image of the other slot (both discs usually lie together), else at the
// first place.
std::string start_of(const Wizard& w, int target) {
    if (target == kPickBios && !w.bios.empty()) return w.bios;
    if (target >= 0 && target < static_cast<int>(w.slots.size()) &&
        !w.slots[static_cast<std::size_t>(target)].path.empty())
        return w.slots[static_cast<std::size_t>(target)].path;
    for (const DiscSlot& s : w.slots)
        if (!s.path.empty()) return folder_of(s.path);
    return {};
}

std::string title_of(int target) {
    if (target == kPickBios) return "BIOS wählen";
    if (target == kPickMigration) return "Ordner der alten Installation wählen";
    if (target == kPickScanFolder) return "Ordner mit Disc-Abbildern wählen";
    if (target >= 0 && target < static_cast<int>(kGames.size()))
        return std::string("Disc-Abbild für ") + kGames[static_cast<std::size_t>(target)].title + " wählen";
    return "Datei wählen";
}

}  // namespace

void open_wizard_browser(Wizard& w, int target) {
    if (w.places.empty()) w.places = user_places();
    const bool folder = target == kPickMigration || target == kPickScanFolder;
    const BrowserFilter filter = target == kPickBios         ? bios_filter()
                                 : target == kPickMigration ? BrowserFilter{}
                                                            : disc_image_filter();
    browser_open(w.browser, folder ? BrowserMode::Folder : BrowserMode::File, title_of(target), filter,
                 start_of(w, target), w.places);
    w.browser_target = target;
    w.browser_shown.clear();
    w.browser_frames = 0;
    SDL_Log("kvr-collection: Dateiauswahl: %s", w.browser.title.c_str());
}

void close_wizard_browser(Wizard& w, const std::string& path) {
    const int target = w.browser_target;
    w.browser = BrowserState{};
    w.browser_target = kPickNone;
    w.browser_return = target;
    if (target == kPickNone || path.empty()) return;
    SDL_Log("kvr-collection: Dateiauswahl: gewählt %s", path.c_str());
    deliver_pick(w, target, path);
}

}  // namespace kvr
