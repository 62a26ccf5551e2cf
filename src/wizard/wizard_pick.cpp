/*
 * Carries a picked path from a native dialog, or from deliver_pick, to the part of the wizard it
 * is meant for. open_pick_dialog records the target, on_pick or deliver_pick stores the path, and
 * take_pick consumes it and acts on the target. The pick fields are shared between threads and are
 * touched under pick_mutex; slots, BIOS path and scan are changed by take_pick after it has let go
 * of the lock.
 */
#include <SDL3/SDL.h>

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_migrate.h"

namespace kvr {

namespace {

const SDL_DialogFileFilter kDiscFilter[] = {{"Disc-Image", "cue;iso;chd;CUE;ISO;CHD"}};
const SDL_DialogFileFilter kBiosFilter[] = {{"BIOS", "bin;BIN"}};

bool is_folder(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path counts as no folder.
    return !path.empty() && std::filesystem::is_directory(fs_path(path), ec);
}

}  // namespace

void on_pick(void* user_data, const char* const* file_list, int /*filter_index*/) {
    auto* w = static_cast<Wizard*>(user_data);
    // SDL's message is per thread: read it here, on the callback's thread.
    const char* error = file_list ? nullptr : SDL_GetError();
    if (error) SDL_Log("kvr-collection: Dateidialog: %s", error);
    std::lock_guard<std::mutex> lock(w->pick_mutex);
    if (file_list && file_list[0] && file_list[0][0] != '\0') {
        w->picked_path = file_list[0];
        w->pick_ready = true;
        // pick_target stays set here, so pick_open remains true until take_pick has consumed the
        // path.
        return;
    }
    // SDL passes a null list for a failed dialog and an empty one for a cancelled dialog; the
    // failure alone keeps its target, for take_pick to open the browser with.
    if (!file_list) w->pick_failed = w->pick_target;
    w->pick_target = kPickNone;
}

void open_pick_dialog(Wizard& w, int target) {
    {
        std::lock_guard<std::mutex> lock(w.pick_mutex);
        w.pick_target = target;
        // A result or failure left from an earlier dialog must not be taken for the answer to this
        // one.
        w.pick_ready = false;
        w.pick_failed = kPickNone;
    }
    // Unlocked: the callback may run inside these calls.
    if (target == kPickMigration || target == kPickScanFolder)
        SDL_ShowOpenFolderDialog(on_pick, &w, w.window, nullptr, false);
    else if (target == kPickBios)
        SDL_ShowOpenFileDialog(on_pick, &w, w.window, kBiosFilter, 1, nullptr, false);
    else
        SDL_ShowOpenFileDialog(on_pick, &w, w.window, kDiscFilter, 1, nullptr, false);
}

void deliver_pick(Wizard& w, int target, const std::string& path) {
    std::lock_guard<std::mutex> lock(w.pick_mutex);
    w.pick_target = target;
    w.picked_path = path;
    w.pick_ready = true;
}

bool pick_open(Wizard& w) {
    std::lock_guard<std::mutex> lock(w.pick_mutex);
    return w.pick_target != kPickNone;
}

void take_pick(Wizard& w) {
    int target = kPickNone;
    int failed = kPickNone;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(w.pick_mutex);
        failed = w.pick_failed;
        // Cleared in the same locked step that reads it, so one failure opens the browser once.
        w.pick_failed = kPickNone;
        if (w.pick_ready) {
            target = w.pick_target;
            path.swap(w.picked_path);
            w.pick_ready = false;
            w.pick_target = kPickNone;
        }
    }
    // A dialog that could not be shown: the built-in browser stands in for it.
    if (failed != kPickNone && !w.browser.open) open_wizard_browser(w, failed);
    if (target == kPickNone) return;

    // Targets from 0 up to the slot count are slot indexes; with two slots, 0 and 1 go to
    // set_disc.
    if (target >= 0 && target < static_cast<int>(w.slots.size())) {
        set_disc(w, target, path);  // the slot's own rules judge the path
    } else if (target == kPickBios) {
        if (path_is_file(path)) {
            w.bios = path;
            w.bios_message.clear();
        } else {
            w.bios_message = "BIOS-Datei nicht gefunden: " + path;
        }
    } else if (target == kPickMigration) {
        w.migrate_message = is_folder(path) ? wizard_migrate(w, path) : "Kein Ordner: " + path;
    } else if (target == kPickScanFolder) {
        start_scan(w, path);
    }
}

}  // namespace kvr
