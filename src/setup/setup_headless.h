#pragma once
// The console modes --setup and --setup-android: no window, German lines on
// standard output and standard error, an exit code scripts can test.
#include <string>

namespace kvr {

struct HeadlessOptions;
struct Options;

/// Console PC setup; returns the exit code (0 built, 1 environment, 2 command line, 3 disc, else the build's code).
int run_setup_headless(const HeadlessOptions& o, const std::string& base);
/// Console Android build (wizard/android_console.cpp: it runs the Android
/// wizard's flow); exit codes as run_setup_headless. Windows refuses it.
int run_setup_android_headless(const HeadlessOptions& o, const std::string& base);

/// The hand-over from the launcher's start-up, before SDL is initialised:
/// picks the console mode (--setup-android wins over --setup), attaches the
/// console where the platform has one, validates --build-type and runs it.
int run_console_mode(Options& o);

}  // namespace kvr
