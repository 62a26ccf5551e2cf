#pragma once
// Exit codes as they travel between processes. A run's outcome is an int
// (0 success, else a script's own code, an exit code or a negative signal);
// a POSIX parent sees only its low 8 bits, so 256 would read as success.
namespace kvr {

/// The status this process exits with for `outcome`: POSIX keeps 0 and
/// 1 to 255 and turns anything else (negative, 256 and above) into 1;
/// Windows keeps all 32 bits and returns `outcome` unchanged.
int exit_status(int outcome);

}  // namespace kvr
