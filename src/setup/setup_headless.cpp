#include "setup/setup_headless.h"

#include <cstdio>

#include "launcher/game_catalogue.h"
#include "launcher/options.h"

namespace kvr {

int run_setup_headless(const HeadlessOptions&, const std::string&) {
    std::fputs("Fehler: die Konsolen-Einrichtung ist in diesem Stand noch nicht enthalten\n", stderr);
    return 2;
}

int run_setup_android_headless(const HeadlessOptions&, const std::string&) {
    std::fputs("Fehler: die Android-Einrichtung ist in diesem Stand noch nicht enthalten\n", stderr);
    return 2;
}

int run_console_mode(Options& o) {
    const std::string base = base_folder();
    if (o.setup_android) return run_setup_android_headless(o.headless, base);
    if (o.headless.build_type != "release" && o.headless.build_type != "dev")
        o.headless.errors.emplace_back("--build-type release|dev");
    return run_setup_headless(o.headless, base);
}

}  // namespace kvr
