#include "platform/console_attach.h"

namespace kvr {

// The standard streams of a POSIX program are those of its parent already.
bool attach_parent_console() { return false; }

}  // namespace kvr
