#pragma once
// What the console setup adds before and after the verifier: the pre-check
// of each image, the folder scan of --discs-dir, and the support report after
// a failed build. The console run calls these at its steps; they print in its
// style (progress on standard output, "Fehler" lines on standard error).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "setup/setup_events.h"

namespace kvr {

/// Keeps a printed console text (printf style, one or more lines) in this
/// run's log for the support report; a terminal's progress line redrawn in
/// place is left out.
void console_keep(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/// The tool check's outcome, for the report.
void console_note_tools(const std::vector<SetupEvent>& missing, int outcome, const std::string& error);

/// The verdict printed for a disc, for the report.
void console_note_verdict(const std::string& id, const std::string& disc, const std::string& verdict);

/// The pre-check of `disc` for the game `id`, before the verifier. Prints the
/// reason as the game's verdict line and returns false when it rejects the
/// image; a .bin with its cue sheet beside it becomes the sheet (`disc`
/// changes) after a "Hinweis" line. An image that is not a file passes: the
/// disc check reports it.
bool console_precheck(const std::string& id, std::string& disc);

/// --discs-dir: searches `dir` (two folders deep), verifies every image
/// against both games with a line per image, and gives every game without
/// an image in `discs` the image found for it; those ids go into
/// `recognized` (their check is done). Returns 0, 2 when the folder cannot
/// be read, 3 when no game has an image afterwards.
int console_scan_discs(const std::vector<std::string>& python, const std::string& root, const std::string& dir,
                       std::map<std::string, std::string>& discs, std::set<std::string>& recognized);

/// After a failed build: writes the support report to root/play/reports/ and
/// prints where it is ("== Fehlerbericht: <path>"), or why it was not written.
void console_support_report(const std::string& root, const std::vector<std::string>& python, int build_exit);

}  // namespace kvr
