#pragma once
// The operating system and its version, for the support report:
// POSIX uname(2) plus the distribution's name from /etc/os-release,
// Windows RtlGetVersion (the true version, not the one the manifest shows).
#include <string>

namespace kvr {

/// e.g. "Linux 6.1.0-18-amd64 x86_64 (Debian GNU/Linux 12 (bookworm))" or
/// "Windows 10.0 Build 19045"; "unbekannt" when nothing can be asked.
std::string os_version();

}  // namespace kvr
