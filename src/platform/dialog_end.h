#pragma once
// Ends the file dialogs of this process that run outside the launcher's own
// control. SDL shows them through a helper program (zenity), which ignores
// the polite termination request and outlives the launcher, or on a thread
// of its own (Windows); the dialog's completion callback follows once it has
// ended. Dialogs of the desktop portal belong to another service and are not
// touched.

namespace kvr {

/// Ends every file dialog of this process that can be ended from here.
/// Returns how many were asked to end (0: nothing to wait for).
int end_dialog_processes();

}  // namespace kvr
