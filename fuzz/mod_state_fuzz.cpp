// mods/state.toml belongs to the game and other tools: any bytes. Switching
// the HD texture feature must never crash, must end with the launcher's
// entries exactly when switched on, and switching it off must be stable
// (off twice is off once; on, then off, is off).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/texture_pack_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string off = kvr::mod_state_set_hd_textures(text, false, "1.0");
    const std::string on = kvr::mod_state_set_hd_textures(text, true, "1.0");
    if (kvr::mod_state_set_hd_textures(off, false, "1.0") != off) std::abort();
    if (kvr::mod_state_set_hd_textures(on, false, "1.0") != off) std::abort();
    const std::string tail = "replacements = \"true\"";
    const std::size_t end = on.rfind(tail);
    if (end == std::string::npos || on.find_first_not_of("\r\n", end + tail.size()) != std::string::npos) std::abort();
    return 0;
}
