// A folder of 10,000 entries (1,000 folders, 9,000 files of three kinds) in
// the browser: opening it (read, examine, sort, filter), a frame of its list
// in a headless ImGui context, and the same frame while a type-ahead jump
// moves the selection to the far end. Each must stay well under one frame
// at 60 Hz (16.7 ms); the launcher draws the browser every frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/browser_draw.h"
#include "browser/file_browser.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFiles = 9000;

// The folder, made once per run and removed at exit.
struct BigFolder {
    fs::path path;
    BigFolder() {
        path = fs::temp_directory_path() / ("kvr-browser-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        for (int i = 0; i < kFolders; ++i) fs::create_directory(path / ("Ordner " + std::to_string(i)));
        static const char* const kExt[] = {".iso", ".cue", ".txt"};
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream f(path / ("Datei " + std::to_string(i) + kExt[i % 3]));
            f << i;
        }
    }
    ~BigFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string str() const { return path.generic_string(); }
};

const BigFolder& big() {
    static BigFolder f;
    return f;
}

void open_10k(benchmark::State& state) {
    const std::string folder = big().str();
    kvr::BrowserState s;
    for (auto _ : state) {
        kvr::browser_open(s, kvr::BrowserMode::File, "Disc-Abbild wählen", kvr::disc_image_filter(), folder, {});
        benchmark::DoNotOptimize(s.shown.size());
    }
    state.counters["entries"] = static_cast<double>(s.entries.size());
    state.counters["shown"] = static_cast<double>(s.shown.size());
}
BENCHMARK(open_10k)->Unit(benchmark::kMillisecond);

void frame_10k(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.Fonts->AddFontDefault();
    kvr::BrowserState s;
    kvr::browser_open(s, kvr::BrowserMode::File, "Disc-Abbild wählen", kvr::disc_image_filter(), big().str(), {});
    const bool jump = state.range(0) != 0;
    for (auto _ : state) {
        if (jump) {  // every frame to the other end of the list
            s.selected = s.selected == 0 ? static_cast<int>(s.shown.size()) - 1 : 0;
            s.follow_selection = true;
        }
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        for (const auto& e : kvr::browser_draw(s, kvr::BrowserView{}))
            if (e.action == kvr::BrowserAction::Select) s.selected = e.index;
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext();
}
BENCHMARK(frame_10k)->Arg(0)->Arg(1)->ArgName("jump")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
