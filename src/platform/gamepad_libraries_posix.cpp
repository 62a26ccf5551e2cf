/*
 * Does nothing, as no library needs pinning on POSIX.
 */
#include "platform/gamepad_libraries.h"

namespace kvr {

void keep_gamepad_libraries_loaded() {}

}  // namespace kvr
