#pragma once
// The launcher's game list as the scan would leave it, without files: for
// tests of screen and start rules.
#include <vector>

#include "collection/game_catalogue.h"

namespace kvr::test {

inline std::vector<GameEntry> games_built(bool first, bool second) {
    std::vector<GameEntry> g(2);
    g[0].game = &kGames[0];
    g[1].game = &kGames[1];
    g[0].dir = "/p/play/games/kvr1996/";
    g[1].dir = "/p/play/games/kvr2000/";
    if (first) g[0].exe = g[0].dir + "Kalvaro";
    if (second) g[1].exe = g[1].dir + "Kalvaro_2";
    return g;
}

}  // namespace kvr::test
