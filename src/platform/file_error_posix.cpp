/*
 * Leaves the translation to the standard library, whose default mapping covers errno values.
 */
#include "platform/file_error.h"

namespace kvr {

std::error_condition file_error_condition(const std::error_code& ec) { return ec.default_error_condition(); }

}  // namespace kvr
