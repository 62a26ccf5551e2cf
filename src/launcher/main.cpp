/*
 * Hands the result of launcher_main to exit_status and returns that as the process's exit code.
 */
#include <SDL3/SDL_main.h>

#include "launcher/launcher_app.h"
#include "platform/child_exit.h"

int main(int argc, char** argv) { return kvr::exit_status(kvr::launcher_main(argc, argv)); }
