// Throughput of the script runner: a script printing many event lines, read
// through SetupProcess with every line parsed, against the same script
// writing to the null device. Prints both times and their ratio; exits 1 when
// the ratio is above the limit (1.15).
//
//   kvr_bench_setup_process [LINES] [RUNS]
#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/setup_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> script_cmd(const std::string& python, long lines) {
    return {python, KVR_BENCH_SCRIPT, std::to_string(lines)};
}

// The same child with the same environment, its output going to the null device.
double run_to_null(const std::vector<std::string>& cmd) {
    std::vector<const char*> argv;
    for (const auto& a : cmd) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    SDL_Environment* env = SDL_CreateEnvironment(true);
    SDL_SetEnvironmentVariable(env, "PYTHONUNBUFFERED", "1", true);
    SDL_SetEnvironmentVariable(env, "PYTHONUTF8", "1", true);
    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, env);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    const auto t0 = Clock::now();
    SDL_Process* p = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    SDL_DestroyEnvironment(env);
    if (!p) {
        std::fprintf(stderr, "start failed: %s\n", SDL_GetError());
        std::exit(2);
    }
    int code = -1;
    SDL_WaitProcess(p, true, &code);
    const auto t1 = Clock::now();
    SDL_DestroyProcess(p);
    return std::chrono::duration<double>(t1 - t0).count();
}

// Through the runner, polled the way the console setup polls it.
double run_through_runner(const std::vector<std::string>& cmd, long lines) {
    const auto t0 = Clock::now();
    kvr::SetupProcess p;
    if (!p.start(cmd, "", "", false)) {
        std::fprintf(stderr, "%s\n", p.error.c_str());
        std::exit(2);
    }
    long events = 0;
    while (p.running()) {
        events += static_cast<long>(p.poll().size());
        SDL_Delay(20);
    }
    p.wait();
    events += static_cast<long>(p.poll().size());
    const auto t1 = Clock::now();
    if (events != lines + 1 || p.exit_code() != 0) {
        std::fprintf(stderr, "wrong run: %ld events, outcome %d\n", events, p.exit_code());
        std::exit(2);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 500000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* py = std::getenv("KVR_BENCH_PYTHON");
    const auto cmd = script_cmd(py && *py ? py : "/usr/bin/python3", lines);

    // The two runs of a pair follow each other, so they see about the same
    // load from the rest of the machine; the verdict is the median of the
    // pairs' ratios.
    std::vector<double> null_times, runner_times, ratios;
    for (int i = 0; i < runs; ++i) {
        null_times.push_back(run_to_null(cmd));
        runner_times.push_back(run_through_runner(cmd, lines));
        ratios.push_back(runner_times.back() / null_times.back());
    }
    const double ratio = median(ratios);
    std::printf("lines %ld, runs %d\n", lines, runs);
    std::printf("to the null device: %.3f s median, %.3f s best\n", median(null_times),
                *std::min_element(null_times.begin(), null_times.end()));
    std::printf("through the runner: %.3f s median, %.3f s best\n", median(runner_times),
                *std::min_element(runner_times.begin(), runner_times.end()));
    std::printf("ratio: %.3f median of pairs (limit 1.15)\n", ratio);
    return ratio <= 1.15 ? 0 : 1;
}
