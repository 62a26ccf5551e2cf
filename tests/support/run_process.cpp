#include "support/run_process.h"

#include <SDL3/SDL.h>

#include "platform/process_props.h"
#include "support/temp_dir.h"

namespace kvr::test {

ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env,
                          const std::string& cwd) {
    ProcessResult r;
    TempDir tmp;
    const std::string out_path = tmp / "stdout";
    const std::string err_path = tmp / "stderr";
    SDL_IOStream* out = SDL_IOFromFile(out_path.c_str(), "wb");
    SDL_IOStream* err = SDL_IOFromFile(err_path.c_str(), "wb");
    if (!out || !err) {
        if (out) SDL_CloseIO(out);
        if (err) SDL_CloseIO(err);
        r.err = SDL_GetError();
        return r;
    }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    SDL_Environment* e = SDL_CreateEnvironment(true);
    for (const auto& [k, v] : env) SDL_SetEnvironmentVariable(e, k.c_str(), v.c_str(), true);

    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, e);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_POINTER, out);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_REDIRECT);
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_POINTER, err);
    if (!cwd.empty()) SDL_SetStringProperty(props, kProcessWorkingDirectoryProperty, cwd.c_str());
    SDL_Process* p = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    SDL_DestroyEnvironment(e);
    if (!p) {
        r.err = SDL_GetError();
        SDL_CloseIO(out);
        SDL_CloseIO(err);
        return r;
    }
    int code = -1;
    SDL_WaitProcess(p, true, &code);
    SDL_DestroyProcess(p);
    SDL_CloseIO(out);
    SDL_CloseIO(err);
    r.exit_code = code;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

}  // namespace kvr::test
