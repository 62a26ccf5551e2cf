/*
 * Hands the command line to the launcher and returns its exit code.
 */
#include <SDL3/SDL_main.h>

#include "launcher/launcher_app.h"

int main(int argc, char** argv) { return kvr::launcher_main(argc, argv); }
