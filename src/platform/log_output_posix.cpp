#include "platform/log_output.h"

namespace kvr {

void log_output_install() {}

}  // namespace kvr
