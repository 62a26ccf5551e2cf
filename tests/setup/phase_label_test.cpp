/*
 * Compares phase_label with a table: an empty phase gives "Wartet", five known names give German
 * words, and any other name, even "Build" with a capital, comes back unchanged.
 */
#include <gtest/gtest.h>

#include <utility>

#include "setup/phase_label.h"

TEST(PhaseLabel, KnownPhasesAreGermanOthersShowAsTheyAre) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Wartet"},
        {"configure", "Build wird vorbereitet"},
        {"generate", "Code wird aus der Disc erzeugt"},
        {"build", "Kompilieren"},
        {"install", "Installieren"},
        {"done", "Fertig"},
        {"android", "android"},
        {"Build", "Build"},
    };
    for (const auto& [phase, label] : cases) EXPECT_EQ(kvr::phase_label(phase), label) << phase;
}
