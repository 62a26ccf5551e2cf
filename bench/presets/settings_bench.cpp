// Time and peak memory of the settings and preset operations on 50 MB inputs,
// the largest files we expect a game or a user to leave behind. One case per
// run, so that the peak resident size belongs to that case alone:
//   settings_bench <case> <work folder> [count]
// Cases: collect, apply, match, apply_preset, parse_presets, many_tables;
// apply_many <count>: a preset of <count> settings, half of them new, into a
// video table of <count> keys (the selector runs this on the frame thread);
// blank_lines <op>: 100 MB of blank lines through one operation (collect,
// apply, match, apply_preset, parse_presets), reporting the peak memory per
// byte of input.
// bench/presets/run_bench.sh runs them all from a release build.
#include <sys/resource.h>

#include <algorithm>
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

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int apply_many(std::size_t count) {
    std::string text = "settings_format = 3\n[video]\n";
    for (std::size_t i = 0; i < count; ++i) text += "key_" + std::to_string(i) + " = \"" + std::to_string(i) + "\"\n";
    text += "\n[audio]\nvolume = 3\n";
    kvr::LauncherPreset p{"viel", "Viel", {}};
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 2 == 0) p.values.push_back({"key_" + std::to_string(i), "\"x\""});
        else p.values.push_back({"new_" + std::to_string(i), "true"});
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = kvr::graphics_presets_apply(text, p);
    std::printf("apply_many %zu: %.1f ms, result %zu bytes\n", count, ms_since(t0), out.size());
    return 0;
}

// Writes `size` bytes of "\n" without holding them in memory.
void put_blank(const std::filesystem::path& p, std::size_t size) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    const std::string chunk(1u << 20, '\n');
    for (std::size_t done = 0; done < size; done += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - done)));
}

// Peak memory of one operation on 100 MB of blank lines, as a multiple of
// the input: for the file operations the input is only on disk; for the text
// functions it is in memory and counted (1x of the figure is the input).
int blank_lines(const std::string& op, const std::string& dir) {
    const std::size_t size = 100u * 1000u * 1000u;
    const long base_kb = peak_kb();
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t result = 0;
    if (op == "collect") {
        put_blank(dir + "g1/settings.toml", size);
        kvr::shared_settings_collect(dir + "config/", dir + "g1/");
    } else if (op == "apply") {
        put(dir + "config/settings.toml", "[video]\nscale = 2\n");
        put_blank(dir + "g2/settings.toml", size);
        kvr::shared_settings_apply(dir + "config/", dir + "g2/");
    } else {
        std::string text(size, '\n');
        if (op == "match") {
            result = static_cast<std::size_t>(kvr::graphics_presets_match({{"p", "P", {{"scale", "2"}}}}, text) + 1);
        } else if (op == "apply_preset") {
            result = kvr::graphics_presets_apply(text, {"p", "P", {{"scale", "2"}}}).size();
        } else if (op == "parse_presets") {
            text.replace(0, 11, "order = []\n");
            std::string error;
            result = kvr::graphics_presets_parse(text, &error).size();
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    }
    const double used = static_cast<double>(peak_kb() - base_kb) * 1e3;
    std::printf("blank_lines %s: %.0f MB input, %.1f ms, peak %.1f MB above the start = %.2f x the input, result %zu\n",
                op.c_str(), static_cast<double>(size) / 1e6, ms_since(t0), used / 1e6,
                used / static_cast<double>(size), result);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: settings_bench <case> <work folder> [count or operation]\n");
        return 2;
    }
    const std::string which = argv[1];
    const std::string dir = std::string(argv[2]) + "/";
    const std::string extra = argc == 4 ? argv[3] : "";
    if (which == "apply_many") return apply_many(std::stoul(extra));
    if (which == "blank_lines") return blank_lines(extra, dir);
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
        result = static_cast<std::size_t>(kvr::graphics_presets_match(presets, settings) + 1);
    } else if (which == "apply_preset") {
        kvr::LauncherPreset p{"hoch", "Hoch", {}};
        for (int k = 0; k < 20; ++k) p.values.push_back({"new_" + std::to_string(k), "true"});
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
