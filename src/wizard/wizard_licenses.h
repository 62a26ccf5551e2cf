#pragma once
// The licence texts of the components the project folder brings along, for
// the welcome page's "Lizenzen anzeigen".

namespace kvr {

struct Wizard;

/// Fills licence_text from the project folder unless it is filled already:
/// one block "==== label ====\n\n" + text + "\n\n" per non-empty source, or
/// a fixed text when there is none. Read once per run; never fails.
void load_licenses(Wizard& w);

}  // namespace kvr
