/*
 * Turns the command line into an Options value and supplies the German help and version texts.
 * parse_args walks the arguments once from left to right, writes into Options and its headless
 * part, and gathers problems as strings in headless.errors instead of stopping.
 * log_unknown_options later picks the unknown options out of that list by their text prefix, so
 * both functions depend on the same constant. The disc options in the parser and in the help come
 * from kGames, which keeps the two in step.
 */
#include "collection/options.h"

#include <SDL3/SDL.h>

#include <cstddef>
#include <vector>

#include "collection/game_catalogue.h"

#ifndef KVR_VERSION
// Used when the build does not define KVR_VERSION, so version_text still compiles and prints a
// word in that place.
#define KVR_VERSION "unbekannt"
#endif

namespace kvr {

namespace {

// parse_args writes this prefix and log_unknown_options compares against it; an error text of
// another kind must not begin with it, or it would be logged as an unknown option.
constexpr const char* kUnknownOption = "unbekannte Option ";

}  // namespace

Options parse_args(int argc, char** argv) {
    Options o;
    auto& h = o.headless;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        const bool has_value = i + 1 < argc;
        // Text options keep their value when the option is the last argument.
        auto text = [&](std::string& field) {
            // The increment consumes the value, so the loop does not see it as an option. The next
            // argument is taken whatever it looks like: "--shot --hidden" stores "--hidden" as the
            // file name and leaves hidden false.
            if (has_value) field = argv[++i];
        };
        // Number options read a missing value as "", which converts to 0.
        auto number = [&]() -> int { return SDL_atoi(has_value ? argv[++i] : ""); };

        if (a == "--") {
            // Everything behind the separator is kept for the games untouched, so a "--help" there
            // does not set o.help.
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
            // As the last argument this yields 0, which selects step 0, whereas leaving the option
            // out keeps -1 for not given.
            o.setup_page = number();
        } else if (a == "--android-page") {
            o.android_page = number();
        } else if (a == "--shot-delay") {
            o.shot_delay = number();
        } else if (a == "--jobs") {
            h.jobs = number();
            // Catches a missing value and plain text too, since both convert to 0; the default 0
            // of an absent option raises no error because this branch is not entered then.
            if (h.jobs < 1) h.errors.emplace_back("--jobs braucht eine Zahl > 0");
        } else if (a == "--skip-hash-check") {
            h.skip_hash_check = true;
        } else if (a == "--allow-download") {
            h.allow_download = true;
        } else if (a == "--accept-android-license") {
            h.accept_android_license = true;
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            bool disc = false;
            for (const auto& g : kGames) {
                // For the row kvr1996 this matches "--kvr1996". A repeated option replaces the
                // earlier path, as the map holds one disc per id.
                if (a == std::string("--") + g.id) {
                    disc = true;
                    if (has_value)
                        h.discs[g.id] = argv[++i];
                    else
                        h.errors.push_back(a + " braucht einen Disc-Pfad");
                    break;
                }
            }
            // Just this argument is reported; a value after it is looked at in the next round, so
            // "--foo bar" yields two errors.
            if (!disc) h.errors.push_back(kUnknownOption + a);
        }
    }
    return o;
}

void log_unknown_options(const Options& o) {
    const std::string prefix = kUnknownOption;
    for (const auto& e : o.headless.errors)
        if (e.compare(0, prefix.size(), prefix) == 0) SDL_Log("kvr-collection: %s", e.c_str());
}

std::string usage_text() {
    struct Row {
        std::string option;
        std::string meaning;
    };
    std::vector<Row> console = {
        {"--setup", "Spiele ohne Fenster bauen"},
        {"--setup-android", "die Android-APK ohne Fenster bauen (nur unter Linux)"},
    };
    for (const auto& g : kGames)
        console.push_back({std::string("--") + g.id + " DISC", std::string("Disc-Abbild für ") + g.title +
                                                                   " (.cue/.bin, .iso, .chd)"});
    console.insert(console.end(), {
                                      {"--bios DATEI", "BIOS-Abbild für den Bau"},
                                      {"--build-type TYP", "release oder dev"},
                                      {"--jobs N", "parallele Bau-Jobs (N > 0)"},
                                      {"--skip-hash-check", "Disc-Abbild mit unbekannter Prüfsumme trotzdem bauen"},
                                      {"--allow-download", "Python und das Werkzeugpaket laden erlauben"},
                                      {"--accept-android-license", "die Lizenz des Android-SDK annehmen"},
                                  });
    const std::vector<Row> window = {
        {"--project-root ORDNER", "Projektordner (sonst neben dem Programm gesucht)"},
        {"--games-dir ORDNER", "zuerst hier nach den Spielen suchen (ORDNER/<id>/)"},
        {"--games-root ORDNER", "Wurzel der Build-Ordner der Spiele"},
        {"--config-dir ORDNER", "Ordner der gemeinsamen Einstellungen"},
        {"--shot DATEI", "ein Bildschirmfoto des Fensters als PNG schreiben"},
        {"--shot-delay MS", "frühestens so viele Millisekunden nach dem ersten Bild"},
        {"--hidden", "Fenster verborgen öffnen"},
        {"--autostart IDS", "diese Spiele nacheinander starten (z. B. kvr1996,kvr2000)"},
        {"--quit-after-game", "nach dem gestarteten Spiel beenden"},
        {"--setup-page N", "PC-Einrichtung bei Schritt N (0-4) öffnen"},
        {"--android-page N", "Android-Assistent bei Schritt N (1-3) öffnen"},
        {"-- ARGUMENTE", "Argumente für jedes gestartete Spiel; {id} wird ersetzt"},
    };
    const std::vector<Row> general = {{"--help", "diese Hilfe"}, {"--version", "Version ausgeben"}};

    constexpr std::size_t kColumn = 28;
    const auto rows = [](const std::vector<Row>& table) {
        std::string out;
        for (const Row& r : table) {
            std::string line = "  " + r.option;
            // Pads to column 28: "  --jobs N" has 10 characters and gets 18 spaces, while a line
            // of 28 or more gets one. size() counts bytes, so the option column has to stay ASCII
            // to line up.
            line += line.size() < kColumn ? std::string(kColumn - line.size(), ' ') : std::string(" ");
            out += line + r.meaning + "\n";
        }
        return out;
    };
    return "Aufruf: kvr-collection [Optionen] [-- Spielargumente]\n\n"
           "Fenster (ohne --setup):\n" +
           rows(window) + "\nKonsole:\n" + rows(console) + "\n" + rows(general) +
           "\nExit-Codes von --setup: 0 gebaut, 1 Umgebung nicht bereit, 2 falscher Aufruf,\n"
           "3 Disc-Abbild abgelehnt, sonst der Code des Bauskripts.\n";
}

std::string version_text() { return std::string("kvr-collection ") + KVR_VERSION + "\n"; }

}  // namespace kvr
