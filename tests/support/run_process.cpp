/*
 * Runs one program through a ChildProcess, waiting up to a day (86,400,000 ms), and returns its
 * exit code and output, or the start error.
 */
#include "support/run_process.h"

namespace kvr::test {

ProcessResult run_process(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env,
                          const std::string& cwd) {
    ProcessResult r;
    ChildProcess p;
    if (!p.start(args, env, cwd)) {
        r.err = p.err();
        return r;
    }
    r.exit_code = p.wait(24 * 60 * 60 * 1000);
    r.out = p.out();
    r.err = p.err();
    return r;
}

}  // namespace kvr::test
