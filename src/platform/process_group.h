#pragma once
// A setup script started with the whole tree it may start: POSIX puts the
// child into a process group of its own, Windows into a job object that kills
// its processes when it is closed. Asking the script to end, killing it and
// the end of the run then reach its compilers, servers and other helpers too,
// not just the direct child. Standard output and standard error arrive merged
// on one pipe that is read without ever blocking for longer than asked.
//
// The launcher's games do not run this way: a game may start helpers that are
// meant to outlive it.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kvr {

/// What to start.
struct GroupSpawn {
    std::vector<std::string> args;  ///< args[0] is the program, looked up on PATH when it has no folder
    std::string working_dir;        ///< empty: the current one
    /// Set on top of this process's own environment, replacing variables of the same name.
    std::vector<std::pair<std::string, std::string>> env;
    bool stdin_pipe = false;        ///< an input pipe for the owner to close; else the null device
};

/// One started child and its group; opaque, made by group_spawn, freed by group_free.
struct ProcessGroup;

/// Starts `spawn.args` in a new group with its standard error merged into
/// its standard output. On failure returns nullptr with the reason (the
/// system's text, not naming the program) in `error`.
ProcessGroup* group_spawn(const GroupSpawn& spawn, std::string& error);

/// Result of group_read.
enum class GroupRead {
    Data,  ///< bytes were read
    Idle,  ///< nothing to read just now
    End,   ///< every writer of the output pipe has closed it
};

/// Reads what the output pipe holds, up to `size` bytes, without waiting.
/// For the reader thread only.
GroupRead group_read(ProcessGroup* g, char* buffer, std::size_t size, std::size_t& got);

/// Sleeps until the output pipe has data or has ended, at most `timeout_ms`.
void group_wait_output(ProcessGroup* g, int timeout_ms);

/// True once the direct child has ended; `code` is then its exit status (the
/// full status on Windows; on POSIX the exit code, or the negative signal
/// number for a child ended by a signal). The child is not released by this:
/// group_signal stays safe until group_finish.
bool group_exited(ProcessGroup* g, int& code);

/// Asks the whole group to end (POSIX: SIGTERM to the group; Windows has no
/// such request and ends the job) or, with `force`, kills it (SIGKILL;
/// Windows: the job ends, or the child alone when it is in no job). Safe from
/// any thread; does nothing once group_finish has run.
void group_signal(ProcessGroup* g, bool force);

/// Closes the write end of the child's input; nothing when it has none.
/// The owner's thread only.
void group_close_input(ProcessGroup* g);

/// Ends the run: kills what is left of the group (the direct child too if it
/// still runs), releases the direct child and closes the output pipe. Returns
/// the direct child's status as group_exited gives it (-1 when unknown).
int group_finish(ProcessGroup* g);

/// Frees everything; finishes first when group_finish was not called.
/// nullptr is fine.
void group_free(ProcessGroup* g);

/// The console setup: a terminal's interrupt (Ctrl+C), hang-up or
/// termination request is passed on to every running group before this
/// process ends by it, as if the script still shared the terminal's process
/// group. Windows needs nothing: an ending process closes its jobs, and
/// kill-on-close ends their trees.
void groups_follow_interrupts();

}  // namespace kvr
