/*
 * Relies on rename to swap the file in one step and turns errno into text on failure.
 */
#include "platform/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kvr {

bool replace_file(const std::string& from, const std::string& to, std::string& system_text) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    system_text = std::generic_category().message(errno);
    return false;
}

}  // namespace kvr
