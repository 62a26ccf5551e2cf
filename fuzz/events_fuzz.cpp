// The setup scripts' output lines come from a child process: any bytes, one
// line at a time. Each line of the input is parsed and folded into a run
// summary the way the runner does; nothing may throw or crash, and a line
// that parses as text keeps itself as its message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/setup_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    kvr::RunSummary summary;
    std::size_t pos = 0;
    while (pos <= input.size()) {
        std::size_t nl = input.find('\n', pos);
        if (nl == std::string::npos) nl = input.size();
        const std::string line = input.substr(pos, nl - pos);
        const kvr::SetupEvent e = kvr::parse_event(line);
        if (e.kind == kvr::EventKind::text && e.message != line) std::abort();
        if (e.kind < kvr::EventKind::phase || e.kind > kvr::EventKind::text) std::abort();
        kvr::summary_add(summary, e);
        pos = nl + 1;
    }
    (void)kvr::summary_exit(summary, 0);
    return 0;
}
