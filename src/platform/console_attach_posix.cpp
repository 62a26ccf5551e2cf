#include "platform/console_attach.h"

#include "platform/process_group.h"

namespace kvr {

// The standard streams of a POSIX program are those of its parent already.
// The scripts run in process groups of their own, out of reach of the
// terminal's Ctrl+C; it is passed on to them instead.
bool attach_parent_console() {
    groups_follow_interrupts();
    return false;
}

}  // namespace kvr
