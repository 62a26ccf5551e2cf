// Throughput of the script runner: a script printing many event lines, read
// through SetupProcess with every line parsed, against the same script
// writing to the null device. Both sides are timed the same way, in this
// process, and run in turns. A third run per round drains the same pipe
// with the runner's reading pattern but parses nothing: the floor that the
// pipe itself sets. The CPU time of a side is this process's and its
// children's, so the runner's reading thread counts on its side. Prints the
// median of the pairs' ratios with their range, for wall and CPU time; exits
// 1 when a median is above its limit (wall 1.10, CPU 1.30).
//
//   kvr_bench_setup_process [LINES] [RUNS]
#include <SDL3/SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process_group.h"
#include "setup/setup_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double wall = 0;
    double cpu = 0;
};

double cpu_seconds() {
    double s = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage ru{};
        getrusage(who, &ru);
        s += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

std::vector<std::string> script_cmd(const std::string& python, long lines) {
    return {python, KVR_BENCH_SCRIPT, std::to_string(lines)};
}

// The same child with the same environment, its output going to the null device.
Cost run_to_null(const std::vector<std::string>& cmd) {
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
    const double c0 = cpu_seconds();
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
    if (code != 0) {
        std::fprintf(stderr, "wrong run: the script alone ended with %d\n", code);
        std::exit(2);
    }
    return {std::chrono::duration<double>(t1 - t0).count(), cpu_seconds() - c0};
}

// Into a pipe that is read in 64 KiB pieces, waiting as the runner waits,
// with nothing done with the bytes.
Cost run_to_bare_pipe(const std::vector<std::string>& cmd, long lines) {
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    kvr::GroupSpawn spawn;
    spawn.args = cmd;
    spawn.env = {{"PYTHONUNBUFFERED", "1"}, {"PYTHONUTF8", "1"}};
    std::string why;
    kvr::ProcessGroup* g = kvr::group_spawn(spawn, why);
    if (!g) {
        std::fprintf(stderr, "start failed: %s\n", why.c_str());
        std::exit(2);
    }
    std::vector<char> block(64 * 1024);
    long line_ends = 0;
    for (;;) {
        std::size_t n = 0;
        const kvr::GroupRead r = kvr::group_read(g, block.data(), block.size(), n);
        if (r == kvr::GroupRead::End) break;
        if (r == kvr::GroupRead::Data) line_ends += std::count(block.begin(), block.begin() + static_cast<long>(n), '\n');
        if (r == kvr::GroupRead::Idle) {
            kvr::group_wait_output(g, 10);
            SDL_Delay(1);
        }
    }
    const int code = kvr::group_finish(g);
    kvr::group_free(g);
    const auto t1 = Clock::now();
    if (code != 0 || line_ends != lines + 1) {
        std::fprintf(stderr, "wrong run: %ld lines through the bare pipe, exit %d\n", line_ends, code);
        std::exit(2);
    }
    return {std::chrono::duration<double>(t1 - t0).count(), cpu_seconds() - c0};
}

// Through the runner, polled the way the console setup polls it.
Cost run_through_runner(const std::vector<std::string>& cmd, long lines) {
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    kvr::SetupProcess p;
    if (!p.start(cmd, "", "", false)) {
        std::fprintf(stderr, "%s\n", p.error.c_str());
        std::exit(2);
    }
    // Every line must arrive, in order and parsed as the event it is.
    long events = 0;
    bool in_order = true;
    auto count = [&](const std::vector<kvr::SetupEvent>& batch) {
        for (const kvr::SetupEvent& e : batch) {
            if (events < lines && (e.kind != kvr::EventKind::progress || e.done != events)) in_order = false;
            ++events;
        }
    };
    while (p.running()) {
        count(p.poll());
        SDL_Delay(20);
    }
    p.wait();
    count(p.poll());
    const auto t1 = Clock::now();
    const double cpu = cpu_seconds() - c0;
    if (events != lines + 1 || !in_order || p.exit_code() != 0) {
        std::fprintf(stderr, "wrong run: %ld events%s, outcome %d\n", events, in_order ? "" : " out of order",
                     p.exit_code());
        std::exit(2);
    }
    return {std::chrono::duration<double>(t1 - t0).count(), cpu};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_ratios(const char* what, const std::vector<double>& r, double limit) {
    std::printf("%s: %.3f median of pairs (min %.3f, max %.3f", what, median(r),
                *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
    if (limit > 0) std::printf("; limit %.2f", limit);
    std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 500000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* py = std::getenv("KVR_BENCH_PYTHON");
    const auto cmd = script_cmd(py && *py ? py : "/usr/bin/python3", lines);

    // The runs of a round follow each other, so they see about the same
    // load from the rest of the machine; their order rotates.
    std::vector<double> null_wall, runner_wall, wall_ratios, cpu_ratios, null_cpu, runner_cpu, bare_wall, bare_cpu;
    for (int i = 0; i < runs; ++i) {
        Cost alone, through, bare;
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
                case 0: alone = run_to_null(cmd); break;
                case 1: through = run_through_runner(cmd, lines); break;
                default: bare = run_to_bare_pipe(cmd, lines); break;
            }
        }
        null_wall.push_back(alone.wall);
        runner_wall.push_back(through.wall);
        null_cpu.push_back(alone.cpu);
        runner_cpu.push_back(through.cpu);
        wall_ratios.push_back(through.wall / alone.wall);
        cpu_ratios.push_back(through.cpu / alone.cpu);
        bare_wall.push_back(bare.wall / alone.wall);
        bare_cpu.push_back(bare.cpu / alone.cpu);
    }
    std::printf("lines %ld, runs %d per side\n", lines, runs);
    std::printf("to the null device: %.3f s wall, %.3f s CPU (medians)\n", median(null_wall), median(null_cpu));
    std::printf("through the runner: %.3f s wall, %.3f s CPU (medians)\n", median(runner_wall), median(runner_cpu));
    print_ratios("wall ratio runner/alone   ", wall_ratios, 1.10);
    print_ratios("CPU  ratio runner/alone   ", cpu_ratios, 1.30);
    print_ratios("wall ratio bare pipe/alone", bare_wall, 0);
    print_ratios("CPU  ratio bare pipe/alone", bare_cpu, 0);
    return median(wall_ratios) <= 1.10 && median(cpu_ratios) <= 1.30 ? 0 : 1;
}
