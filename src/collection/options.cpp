#include "collection/options.h"

#include <SDL3/SDL.h>

#include "collection/game_catalogue.h"

namespace kvr {

Options parse_args(int argc, char** argv) {
    Options o;
    auto& h = o.headless;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        const bool has_value = i + 1 < argc;
        // Text options keep their value when the option is the last argument.
        auto text = [&](std::string& field) {
            if (has_value) field = argv[++i];
        };
        // Number options read a missing value as "", which converts to 0.
        auto number = [&]() -> int { return SDL_atoi(has_value ? argv[++i] : ""); };

        if (a == "--") {
            for (int j = i + 1; j < argc; ++j) o.game_args.emplace_back(argv[j]);
            break;
        } else if (a == "--games-dir") {
            text(o.games_dir);
        } else if (a == "--games-root") {
            text(o.games_root);
        } else if (a == "--shot") {
            text(o.shot);
        } else if (a == "--autostart") {
            text(o.autostart);
        } else if (a == "--config-dir") {
            text(o.config_dir);
        } else if (a == "--bios") {
            text(h.bios);
        } else if (a == "--build-type") {
            text(h.build_type);
        } else if (a == "--project-root") {
            text(h.project_root);
        } else if (a == "--discs-dir") {
            text(h.discs_dir);
        } else if (a == "--hidden") {
            o.hidden = true;
        } else if (a == "--quit-after-game") {
            o.quit_after_game = true;
        } else if (a == "--setup") {
            o.setup = true;
        } else if (a == "--setup-android") {
            o.setup_android = true;
        } else if (a == "--setup-page") {
            o.setup_page = number();
        } else if (a == "--android-page") {
            o.android_page = number();
        } else if (a == "--shot-delay") {
            o.shot_delay = number();
        } else if (a == "--jobs") {
            h.jobs = number();
            if (h.jobs < 1) h.errors.emplace_back("--jobs braucht eine Zahl > 0");
        } else if (a == "--skip-hash-check") {
            h.skip_hash_check = true;
        } else if (a == "--allow-download") {
            h.allow_download = true;
        } else if (a == "--accept-android-license") {
            h.accept_android_license = true;
        } else {
            bool disc = false;
            for (const auto& g : kGames) {
                if (a == std::string("--") + g.id) {
                    disc = true;
                    if (has_value)
                        h.discs[g.id] = argv[++i];
                    else
                        h.errors.push_back(a + " braucht einen Disc-Pfad");
                    break;
                }
            }
            if (!disc) {
                SDL_Log("kvr-collection: unbekannte Option %s", a.c_str());
                h.errors.push_back("unbekannte Option " + a);
            }
        }
    }
    return o;
}

}  // namespace kvr
