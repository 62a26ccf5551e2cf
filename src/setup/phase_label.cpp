/*
 * Compares the phase with the table's rows in turn, letter case included, so "Build" misses the
 * row for "build" and comes back as "Build".
 */
#include "setup/phase_label.h"

namespace kvr {

std::string phase_label(const std::string& phase) {
    struct Row {
        const char* phase;
        const char* label;
    };
    static constexpr Row kRows[] = {
        {"", "Wartet"},
        {"configure", "Build wird vorbereitet"},
        {"generate", "Code wird aus der Disc erzeugt"},
        {"build", "Kompilieren"},
        {"install", "Installieren"},
        {"done", "Fertig"},
    };
    for (const Row& r : kRows)
        if (phase == r.phase) return r.label;
    return phase;
}

}  // namespace kvr
