// Settings texts are written by the games (and by hand): any bytes. The text
// model and the shared-settings merge must never crash, must be stable
// (normalising a normalised text changes nothing, merging the same shared
// text twice changes nothing) and must never hand on a value left open.
// The first half of the input is the game's text, the second the shared one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/settings_text.h"
#include "mods/shared_settings.h"

namespace st = kvr::settings_text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string game = input.substr(0, size / 2);
    const std::string shared = input.substr(size / 2);

    // Each parse takes one "\r" off a line end, so only a text without
    // "\r\n" left comes back unchanged.
    const std::string once = st::join(st::parse(game));
    if (once.find("\r\n") == std::string::npos && st::join(st::parse(once)) != once) std::abort();
    std::size_t entries = 0;
    for (const st::Section& s : st::parse(game)) {
        st::for_each_entry(s.body, [&](std::string_view) { ++entries; });
        if (!s.body.empty() && s.body.back() != '\n') std::abort();
    }
    (void)entries;

    const std::string extracted = kvr::shared_settings_extract(game);
    if (extracted.find("\r\n") == std::string::npos && kvr::shared_settings_extract(extracted) != extracted)
        std::abort();
    if (st::ends_in_open_value(st::parse(extracted))) std::abort();
    const std::string merged = kvr::shared_settings_merge(game, shared);
    // The launcher leaves a game file that ends in an open value alone; any
    // other one is merged once and for all (unless nothing is left of it: a
    // game without settings takes the shared first lines too).
    if (!st::ends_in_open_value(st::parse(game)) && merged.find("\r\n") == std::string::npos &&
        !st::trim(merged).empty() && kvr::shared_settings_merge(merged, shared) != merged)
        std::abort();
    return 0;
}
