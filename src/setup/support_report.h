#pragma once
// The support report: one ZIP file in play/reports/ with what a developer
// needs to understand a failed setup (the end of setup.log, the tool check,
// the disc verdicts, this run's log lines, facts about the system), with the
// user's home folder written as "~" and the user name as "<user>". The
// report is composed first, so that the user sees its contents, and only
// written on request.
#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup_events.h"

namespace kvr {

/// The part of setup.log a report takes: its last 2 MB.
inline constexpr std::size_t kReportLogTail = 2000000;

/// One disc slot as the setup saw it.
struct ReportDisc {
    std::string game_id;
    std::string path;      ///< the image chosen ("" none)
    std::string verdict;   ///< the disc status text
    std::string precheck;  ///< the pre-check's text, "" when it found nothing
    std::string detail;    ///< further text (a check's error, size and SHA-1 lines)
};

/// What the front end knows about the run.
struct ReportInput {
    std::string root;                     ///< project folder; setup.log and play/reports/ lie below it
    std::vector<SetupEvent> tool_events;  ///< the tool check's "missing" events
    int tools_exit = -1;                  ///< the tool check's outcome, -1 when it did not run
    std::string tools_error;
    std::vector<ReportDisc> discs;
    int build_exit = -1;                  ///< -1 when no build ran
    std::string build_error;
    std::vector<std::string> log_lines;   ///< this run's log lines (run_log_lines())
    std::string gl_renderer;              ///< "" when there is no window
    std::vector<std::string> python;      ///< the Python command
};

/// What is hidden, and how.
struct Redaction {
    std::string home;            ///< home folder, "/" separated, no trailing separator; "" = none
    std::string user;            ///< user name; "" = none
    bool ignore_case = false;    ///< Windows: paths and names in any letter case, "\" as well as "/"
};

/// This machine's home folder and user name.
Redaction report_redaction();

/// `text` with every occurrence of the home folder (followed by a separator,
/// the end or anything that cannot continue a name) as "~" and every
/// occurrence of the user name that stands as a word of its own as "<user>".
std::string redact(const std::string& text, const Redaction& r);

/// One file of the report.
struct ReportFile {
    std::string name;
    std::string text;
};

/// The files of the report, redacted: setup.log (its last 2 MB, from a line
/// start), werkzeuge.txt, discs.txt, protokoll.txt and system.txt.
std::vector<ReportFile> report_compose(const ReportInput& in, const Redaction& r);

/// One line per file, for the list shown before saving: "setup.log · 1,9 MB".
std::vector<std::string> report_listing(const std::vector<ReportFile>& files);

/// "kvr-report-2025-03-14-153012.zip" for the local time now.
std::string report_file_name();

/// Writes the files as root/play/reports/<report_file_name()> (a "-2", "-3"
/// ... before ".zip" when that name is taken). True with the path in `path`;
/// false with a German `error`.
bool report_write(const std::string& root, const std::vector<ReportFile>& files, std::string& path,
                  std::string& error);

/// Notes the window's OpenGL renderer for the reports of this run (the
/// launcher, once its context exists); a report whose input names none
/// takes this one.
void report_note_gl_renderer(const std::string& renderer);

/// The system facts of system.txt (not redacted).
std::string report_system_facts(const std::string& root, const std::string& gl_renderer,
                                const std::vector<std::string>& python);

}  // namespace kvr
