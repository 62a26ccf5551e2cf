#pragma once
// The German names of the build phases that the build script reports, shared
// by the PC wizard's progress bars and the console setup's progress lines.
#include <string>

namespace kvr {

/// "" -> "Wartet", "configure" -> "Build wird vorbereitet", "generate" ->
/// "Code wird aus der Disc erzeugt", "build" -> "Kompilieren", "install" ->
/// "Installieren", "done" -> "Fertig"; any other phase is shown as it is.
std::string phase_label(const std::string& phase);

}  // namespace kvr
