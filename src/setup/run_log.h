#pragma once
// This run's log lines, kept in memory for the support report: a hook on
// SDL's log output keeps every line the launcher logs (and passes it on to
// the output it replaced); the console setup adds the lines it prints.
#include <cstddef>
#include <string>
#include <vector>

namespace kvr {

/// Lines kept at most; older ones are dropped first.
inline constexpr std::size_t kRunLogMaxLines = 5000;

/// Installs the hook once; later calls do nothing. Thread-safe.
void run_log_install();
/// Keeps one line (without its line end). Thread-safe.
void run_log_add(const std::string& line);
/// The lines kept so far, oldest first.
std::vector<std::string> run_log_lines();

}  // namespace kvr
