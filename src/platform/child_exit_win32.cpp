/*
 * Passes the outcome through, as Windows exit codes have 32 bits.
 */
#include "platform/child_exit.h"

namespace kvr {

int exit_status(int outcome) { return outcome; }

}  // namespace kvr
