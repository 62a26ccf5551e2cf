// "Fehlerbericht speichern" on the build page.
#include <SDL3/SDL.h>

#include "setup/run_log.h"
#include "wizard/wizard_flow.h"

namespace kvr {

// Copies the wizard's state into the plain input that report_compose turns into text.
ReportInput report_input(const Wizard& w) {
    ReportInput in;
    in.root = w.root;
    in.tool_events = w.tool_events;
    // -1 marks a tool check that has not ended; tools_exit counts from then on.
    in.tools_exit = w.tools_done ? w.tools_exit : -1;
    in.tools_error = w.tools_error;
    for (std::size_t i = 0; i < w.slots.size(); ++i) {
        const DiscSlot& s = w.slots[i];
        // The index wraps round, so the last game is paired with the first: with two games, 0 gets
        // 1 and 1 gets 0.
        const CollectionGame& other = kGames[(i + 1) % kGames.size()];
        ReportDisc d;
        d.game_id = kGames[i].id;
        d.path = s.path;
        d.verdict = s.precheck_stops ? "vor der Prüfung abgelehnt" : disc_status_text(s.status, kGames[i], &other);
        d.precheck = s.precheck;
        // The separator goes in front of every line but the first: "a" and "b" become "a", a line
        // break, two spaces, "b".
        for (const std::string& line : s.digest_text) d.detail += (d.detail.empty() ? "" : "\n  ") + line;
        if (!s.message.empty() && !s.precheck_stops) d.detail += (d.detail.empty() ? "" : "\n  ") + s.message;
        in.discs.push_back(d);
    }
    if (w.build_finished) {
        in.build_exit = w.build_exit;
        in.build_error = w.build_error;
    }
    in.log_lines = run_log_lines();
    in.python = w.python;
    return in;
}

void compose_report(Wizard& w) {
    w.report = report_compose(report_input(w), report_redaction());
    w.report_path.clear();
    w.report_error.clear();
}

// A successful write empties the report, so a second call returns at once; after a failure the
// text stays and can be saved again.
void save_report(Wizard& w) {
    if (w.report.empty()) return;
    w.report_error.clear();
    if (report_write(w.root, w.report, w.report_path, w.report_error)) {
        SDL_Log("kvr-collection: Fehlerbericht: %s", w.report_path.c_str());
        w.report.clear();
    } else {
        w.report_path.clear();
    }
}

}  // namespace kvr
