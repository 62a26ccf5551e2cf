// "Ordner durchsuchen..." and the SHA-1 of an unknown image.
#include <SDL3/SDL.h>

#include "wizard/wizard_flow.h"

namespace kvr {

void start_scan(Wizard& w, const std::string& folder) {
    // Emptied first, so the message of an earlier search does not outlive a new start.
    w.scan_error.clear();
    if (!disc_scan_start(w.scan, w.root, w.python, folder, w.scan_error)) {
        SDL_Log("kvr-collection: Assistent: Ordnersuche: %s", w.scan_error.c_str());
        return;
    }
    SDL_Log("kvr-collection: Assistent: Ordnersuche in %s (%zu Abbilder)", folder.c_str(), w.scan.findings.size());
}

void update_scan(Wizard& w) {
    if (!w.scan.running) return;
    // True means the search goes on; the slots are filled on the call that gets false.
    if (disc_scan_poll(w.scan)) return;
    // Ended: what it recognised is checked already and fills its slot.
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
        const auto found = w.scan.found.find(kGames[i].id);
        // A game the search did not find keeps whatever its slot held before.
        if (found == w.scan.found.end()) continue;
        DiscSlot& s = w.slots[i];
        // The running check, messages and digest lines belong to the previous path, so they go
        // together with it.
        s.check.reset();
        s.path = found->second;
        s.status = DiscStatus::Recognized;
        s.accept = false;
        s.pass = 0;
        s.first_exit = 0;
        s.message.clear();
        s.precheck.clear();
        s.precheck_stops = false;
        s.digest_text.clear();
    }
    SDL_Log("kvr-collection: Assistent: Ordnersuche beendet (%zu erkannt)", w.scan.found.size());
    refresh_root_check(w);
}

void update_digests(Wizard& w) {
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
        DiscSlot& s = w.slots[i];
        // Filled digest_text marks a slot as finished, so repeated calls skip it.
        if (s.status != DiscStatus::UnknownImage || !s.digest_text.empty()) continue;
        DigestResult r;
        if (w.digests[i].result(s.path, r)) {
            s.digest_text = digest_lines(r, read_known_dumps(w.root, kGames[i].id));
            if (s.digest_text.empty()) s.digest_text.push_back("Prüfsumme unbekannt");
        } else {
            w.digests[i].start(s.path);  // nothing new while that image is hashed already
        }
    }
}

}  // namespace kvr
