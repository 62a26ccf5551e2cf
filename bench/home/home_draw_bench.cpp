// CPU cost of one home-screen frame as ImGui builds it (no GPU): the title,
// both cards and the action row in a headless context, with and without a
// built game. The launcher draws at the display rate while anything moves,
// so this is paid 60 times a second.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <vector>

#include "launcher/home_screen.h"

namespace {

std::vector<kvr::GameEntry> games(bool built) {
    std::vector<kvr::GameEntry> g(2);
    for (size_t i = 0; i < 2; ++i) {
        g[i].game = &kvr::kGames[i];
        g[i].dir = std::string("/p/play/games/") + kvr::kGames[i].id + "/";
        if (built) g[i].exe = g[i].dir + kvr::kGames[i].slug;
    }
    return g;
}

void home_frame(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(960, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.Fonts->AddFontDefault();
    const auto g = games(state.range(0) != 0);
    kvr::HomeState s;
    s.selected = kvr::first_built_game(g);
    const kvr::HomeView view;
    const kvr::HomeHooks hooks;
    size_t events = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        events += kvr::home_draw(s, g, view, hooks).size();
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    benchmark::DoNotOptimize(events);
    ImGui::DestroyContext();
}
BENCHMARK(home_frame)->Arg(0)->Arg(1)->ArgName("built");

}  // namespace

BENCHMARK_MAIN();
