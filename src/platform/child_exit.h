#pragma once
// The exit code of a child process, read from the operating system by its
// process id. Needed where children are started in SDL's background mode,
// for which SDL reports no exit code.
#include <cstdint>

namespace kvr {

/// Whether setup scripts are started in SDL's background mode here.
/// Windows: yes (no console window flashes up); the exit code then comes from
/// child_exit_open/child_exit_read. POSIX: no; SDL's background mode detaches
/// the child and always reports 0, so the child is started normally and
/// SDL_WaitProcess reports its code (a signal gives a negative code).
#ifdef _WIN32
inline constexpr bool kChildInBackground = true;
#else
inline constexpr bool kChildInBackground = false;
#endif

/// Opens the child with this id for reading its exit code later. Returns an
/// opaque handle, or nullptr when that is not available (pid 0, no rights,
/// or a platform that has no need for it).
void* child_exit_open(std::int64_t pid);

/// The full exit status of an ended child. False when it is not known (null
/// handle, query failed, child still running); `code` is then unchanged.
bool child_exit_read(void* handle, int& code);

/// Closes a handle of child_exit_open; nullptr is fine.
void child_exit_close(void* handle);

}  // namespace kvr
