#pragma once
// The console of the console setup. A Windows GUI program has none of its
// own; it borrows the console of the shell that started it.

namespace kvr {

/// Attaches to the parent process's console, reopens the C runtime's standard
/// output and standard error on it and switches its output code page to UTF-8;
/// the console gets its former code page back when this process ends (also by
/// Ctrl+C or by closing the console). Returns true when attached. When there
/// is no parent console (or on a platform whose standard streams are always
/// usable, POSIX), nothing changes and output goes to the standard handles the
/// process already has. POSIX: a terminal's Ctrl+C, hang-up or termination
/// request is passed on to the scripts' process groups (groups_follow_interrupts).
bool attach_parent_console();

}  // namespace kvr
