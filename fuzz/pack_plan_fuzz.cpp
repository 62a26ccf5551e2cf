// The names of a texture pack come from a ZIP archive or a folder someone
// else made. The input is a list of names, one per line; whatever the plan
// accepts must stay inside the pack folder: every target is "config.yaml"
// or "replacements/" + segments without "..", ":", control characters or
// empty parts, and every source is one of the names given.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "mods/texture_pack_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos <= input.size()) {
        std::size_t nl = input.find('\n', pos);
        if (nl == std::string::npos) nl = input.size();
        names.push_back(input.substr(pos, nl - pos));
        pos = nl + 1;
    }
    const std::set<std::string> given(names.begin(), names.end());

    std::vector<kvr::PackCopy> plan;
    std::string error;
    if (!kvr::texture_pack_plan(names, plan, error)) {
        if (error.empty() || !plan.empty()) std::abort();
        return 0;
    }
    if (plan.empty()) std::abort();
    for (const kvr::PackCopy& c : plan) {
        if (!given.count(c.source)) std::abort();
        if (c.target == "config.yaml") continue;
        if (c.target.rfind("replacements/", 0) != 0) std::abort();
        std::size_t start = 13;
        while (start <= c.target.size()) {
            std::size_t end = c.target.find('/', start);
            if (end == std::string::npos) end = c.target.size();
            const std::string seg = c.target.substr(start, end - start);
            if (seg.empty() || seg == "." || seg == ".." || seg.find(':') != std::string::npos ||
                seg.find('\\') != std::string::npos)
                std::abort();
            for (unsigned char ch : seg)
                if (ch < 0x20 || ch == 0x7f) std::abort();
            start = end + 1;
        }
    }
    return 0;
}
