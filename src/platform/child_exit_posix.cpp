#include "platform/child_exit.h"

namespace kvr {

// Children are not started in background mode here, so SDL_WaitProcess
// already knows the exit code; there is nothing to open.
void* child_exit_open(std::int64_t) { return nullptr; }

bool child_exit_read(void*, int&) { return false; }

void child_exit_close(void*) {}

}  // namespace kvr
