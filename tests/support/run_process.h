#pragma once
// Runs a real program to its end and captures what it printed.
#include <string>
#include <utility>
#include <vector>

namespace kvr::test {

struct ProcessResult {
    int exit_code = -1;       // -1 when the program could not be started
    std::string out;          // standard output
    std::string err;          // standard error
};

/// Starts args[0] with args, the current environment plus `env` (name, value),
/// in folder `cwd` (empty: the current one), waits for it and returns its output.
ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          const std::string& cwd = {});

}  // namespace kvr::test
