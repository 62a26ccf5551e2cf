// Time and peak memory of the settings and preset operations on 50 MB inputs,
// the largest files we expect a game or a user to leave behind. One case per
// run, so that the peak resident size belongs to that case alone:
//   settings_bench <case> <work folder>
// Cases: collect, apply, match, apply_preset, parse_presets, many_tables.
// bench/presets/run_bench.sh runs them all from a release build.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/graphics_presets.h"
#include "mods/shared_settings.h"

namespace {

// Builds about 50 MB of settings text, runs the one case named on the command line, and prints its
// time, peak memory and a result number. The text and the memory baseline come before the outer
// clock starts, while files and other inputs a case needs are made inside it. Collect and apply
// work through files in the work folder, so they also print an inner time around the library call
// alone. The other cases stay in memory.
constexpr std::size_t kTarget = 50u * 1000u * 1000u;

// Tables of 1000 lines in turn: video, audio, controller, paths, hotkeys.
std::string big_settings() {
    static const char* kNames[] = {"video", "audio", "controller", "paths", "hotkeys"};
    std::string s = "settings_format = 3\n";
    s.reserve(kTarget + 4096);
    // Size is tested only between tables, so the text ends with a whole table and can pass kTarget
    // by up to one, about 31 KB. Names cycle: t = 0 and t = 5 both open [video] with the same
    // keys, holding "value 0" and "value 5".
    for (std::size_t t = 0; s.size() < kTarget; ++t) {
        s += "[";
        s += kNames[t % 5];
        s += "]\n";
        for (int i = 0; i < 1000; ++i) {
            s += "key_" + std::to_string(i) + " = \"value " + std::to_string(t) + "\"  # note\n";
            if (i % 100 == 0) s += "p1_mode = 1\n\n";
        }
    }
    return s;
}

// A valid preset file of about 50 MB: 200 000 presets of 10 settings.
std::string big_presets(std::size_t& count) {
    // The order array is built apart from the tables because a TOML top-level key must stand
    // before the first table header. The comma left after the last id is valid in a TOML array.
    std::string order = "order = [";
    std::string tables;
    count = 0;
    while (order.size() + tables.size() < kTarget) {
        const std::string id = "p" + std::to_string(count++);
        order += "\"" + id + "\",";
        tables += "[" + id + "]\nlabel = \"Preset " + id + "\"\n";
        for (int k = 0; k < 10; ++k) tables += "key_" + std::to_string(k) + " = \"" + std::to_string(k) + "\"\n";
    }
    return order + "]\n" + tables;
}

// An ofstream creates no folders, so they are made first. The temporary stream closes at the end
// of its statement, before a timed call needs the file.
void put(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // A high-water mark that does not fall when memory is freed, in kilobytes on Linux.
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings_bench <case> <work folder>\n");
        return 2;
    }
    const std::string which = argv[1];
    const std::string dir = std::string(argv[2]) + "/";
    const std::string config = dir + "config/";
    const std::string game1 = dir + "g1/";
    const std::string game2 = dir + "g2/";

    const std::string settings = big_settings();
    const long before_kb = peak_kb();
    std::size_t result = 0;
    const auto start = std::chrono::steady_clock::now();

    if (which == "collect") {
        put(game1 + "settings.toml", settings);
        const auto t0 = std::chrono::steady_clock::now();
        kvr::shared_settings_collect(config, game1);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("collect only: %.1f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
        result = std::filesystem::file_size(config + "settings.toml");
    } else if (which == "apply") {
        // The extraction and both writes happen before t0, so they count in the total only.
        put(config + "settings.toml", kvr::shared_settings_extract(settings));
        put(game2 + "settings.toml", settings);
        const auto t0 = std::chrono::steady_clock::now();
        kvr::shared_settings_apply(config, game2);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("apply only: %.1f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
        result = std::filesystem::file_size(game2 + "settings.toml");
    } else if (which == "match") {
        std::vector<kvr::LauncherPreset> presets;
        for (int p = 0; p < 8; ++p)
            presets.push_back({"p" + std::to_string(p), "P", {{"key_1", "\"value " + std::to_string(p) + "\""}}});
        // Table 0 holds key_1 = "value 0", the value of preset p0. Adding 1 turns a return of -1
        // into 0 instead of a huge unsigned number.
        result = static_cast<std::size_t>(kvr::graphics_presets_match(presets, settings) + 1);
    } else if (which == "apply_preset") {
        kvr::LauncherPreset p{"hoch", "Hoch", {}};
        for (int k = 0; k < 20; ++k) p.values.push_back({"new_" + std::to_string(k), "true"});
        // key_5 is already in every generated table, while new_0 to new_19 are in none, so the
        // preset mixes both kinds. The inner quotes are part of the value's TOML text.
        p.values.push_back({"key_5", "\"5\""});
        result = kvr::graphics_presets_apply(settings, p).size();
    } else if (which == "parse_presets") {
        std::size_t count = 0;
        const std::string text = big_presets(count);
        std::string error;
        result = kvr::graphics_presets_parse(text, &error).size();
        if (!error.empty() || result != count) std::fprintf(stderr, "parse failed: %s\n", error.c_str());
    } else if (which == "many_tables") {
        // The worst shape for the line model: a table header on every line.
        std::string headers;
        // Each pass adds 20 bytes, so 2,500,000 passes fill exactly the 50,000,000 reserved and
        // the string need not grow.
        headers.reserve(kTarget);
        while (headers.size() < kTarget) headers += "[video]\n[audio]\n[x]\n";
        result = kvr::shared_settings_merge(headers, headers).size();
    } else {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }

    const auto end = std::chrono::steady_clock::now();
    std::printf("%s: input %.1f MB, %.1f ms, peak RSS %.1f MB (%.1f MB before the case), result %zu\n",
                which.c_str(), static_cast<double>(settings.size()) / 1e6,
                std::chrono::duration<double, std::milli>(end - start).count(), static_cast<double>(peak_kb()) / 1e3,
                static_cast<double>(before_kb) / 1e3, result);
    return 0;
}
