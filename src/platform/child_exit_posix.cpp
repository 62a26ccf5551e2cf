/*
 * Clamps an outcome to what a POSIX exit status can hold.
 */
#include "platform/child_exit.h"

namespace kvr {

int exit_status(int outcome) { return outcome >= 0 && outcome <= 255 ? outcome : 1; }

}  // namespace kvr
