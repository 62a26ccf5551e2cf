/*
 * Joins the system, release and machine names from uname with the distribution's PRETTY_NAME, and
 * copes with either source missing.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <fstream>

namespace kvr {

std::string os_version() {
    std::string out;
    utsname u;
    if (uname(&u) == 0) out = std::string(u.sysname) + " " + u.release + " " + u.machine;
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string name = line.substr(12);
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
        // Without a uname result the name stands alone; otherwise it follows in parentheses.
        out += (out.empty() ? "" : " (") + name + (out.empty() ? "" : ")");
        break;
    }
    return out.empty() ? "unbekannt" : out;
}

}  // namespace kvr
