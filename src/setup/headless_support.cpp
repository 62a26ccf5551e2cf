/*
 * Joins the console setup to the disc pre-check, the folder scan and the support report. What the
 * run learns goes into one static ConsoleRecord, and each text printed through out and err also
 * goes into the run log; console_support_report reads both at the end. The tool, verdict and
 * pre-check steps must therefore run before it, or their parts of the report stay at the defaults.
 */
#include "setup/headless_support.h"

#include <SDL3/SDL_timer.h>

#include <cstdarg>
#include <cstdio>

#include "collection/game_catalogue.h"
#include "setup/disc_precheck.h"
#include "setup/disc_scan.h"
#include "setup/run_log.h"
#include "setup/setup_logic.h"
#include "setup/support_report.h"

namespace kvr {
namespace {

constexpr Uint32 kPollMs = 20;

// What this console run saw; one run per process.
struct ConsoleRecord {
    std::vector<SetupEvent> tool_events;
    int tools_exit = -1;
    std::string tools_error;
    std::vector<ReportDisc> discs;
};

ConsoleRecord& record() {
    static ConsoleRecord r;
    return r;
}

// The reference points into a vector that can grow here, so it must not be held across a call with
// another id.
ReportDisc& disc_of(const std::string& id) {
    for (ReportDisc& d : record().discs)
        if (d.game_id == id) return d;
    record().discs.push_back({id, "", "", "", ""});
    return record().discs.back();
}

// The log takes single lines: "a\n\nb\n" gives "a", "" and "b", with no empty line for the final
// line end.
void keep_text(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        run_log_add(text.substr(at, nl - at));
        at = nl + 1;
    }
}

void out(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    keep_text(text);
}

void err(const std::string& text) {
    // Standard output goes out first so that both streams keep their order on a shared terminal.
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    keep_text(text);
}

// Shortens a found path for display: with dir "/games/", "/games/sub/a.iso" becomes "sub/a.iso"; a
// path that does not start with dir is shown whole.
std::string below(const std::string& dir, const std::string& path) {
    std::string d = dir;
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    if (path.size() > d.size() + 1 && path.compare(0, d.size(), d) == 0) return path.substr(d.size() + 1);
    return path;
}

}  // namespace

void console_keep(const char* fmt, ...) {
    // A terminal's progress line is redrawn in place ("\r...") and ended by
    // a bare line end; the build's phases are in setup.log already.
    if (fmt[0] == '\r' || (fmt[0] == '\n' && fmt[1] == '\0')) return;
    char small[1024];
    va_list a;
    va_start(a, fmt);
    va_list copy;
    // vsnprintf uses up its argument list, and a text too long for `small` has to be formatted a
    // second time.
    va_copy(copy, a);
    const int n = std::vsnprintf(small, sizeof small, fmt, a);
    va_end(a);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // `n` leaves out the closing zero: 1023 characters fit, 1024 need the larger buffer of 1025,
    // which is then cut back to 1024.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(copy);
        keep_text(small);
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    va_end(copy);
    big.resize(static_cast<std::size_t>(n));
    keep_text(big);
}

void console_note_tools(const std::vector<SetupEvent>& missing, int outcome, const std::string& error) {
    record().tool_events = missing;
    record().tools_exit = outcome;
    record().tools_error = error;
}

void console_note_verdict(const std::string& id, const std::string& disc, const std::string& verdict) {
    ReportDisc& d = disc_of(id);
    d.path = disc;
    d.verdict = verdict;
}

bool console_precheck(const std::string& id, std::string& disc) {
    if (!path_is_file(disc)) return true;
    const DiscPrecheck p = disc_precheck(disc);
    // Recorded before the verdict is looked at, so the report has the reason for a rejected image
    // as well.
    ReportDisc& d = disc_of(id);
    d.path = disc;
    d.precheck = p.text;
    if (p.verdict == PrecheckVerdict::UseCue) {
        out("Hinweis: " + p.text + "\n");
        disc = p.path;
        d.path = disc;
        return true;
    }
    if (!precheck_rejects(p.verdict)) return true;
    out(id + ": " + p.text + "\n");
    return false;
}

int console_scan_discs(const std::vector<std::string>& python, const std::string& root, const std::string& dir,
                       std::map<std::string, std::string>& discs, std::set<std::string>& recognized) {
    out("== Discs werden gesucht in " + dir + "\n");
    DiscScan scan;
    std::string error;
    if (!disc_scan_start(scan, root, python, dir, error)) {
        err("Fehler: " + error + "\n");
        return 2;
    }
    if (!scan.note.empty()) out("Hinweis: " + scan.note + "\n");
    std::size_t printed = 0;
    // `printed` lives outside the lambda, so each call goes on where the last one ended and no
    // finding is printed twice.
    const auto print_judged = [&] {
        // Every finding before the one being checked has its verdict.
        const std::size_t upto = scan.running ? scan.next : scan.findings.size();
        for (; printed < upto; ++printed) {
            const ScanFinding& f = scan.findings[printed];
            out("  [" + std::to_string(printed + 1) + "/" + std::to_string(scan.findings.size()) + "] " +
                below(dir, f.path) + ": " + f.reason + "\n");
        }
    };
    print_judged();
    while (disc_scan_poll(scan)) {
        print_judged();
        SDL_Delay(kPollMs);
    }
    // The poll that ends the scan returns false and leaves the loop, so the last verdicts are
    // printed here.
    print_judged();
    for (const auto& [id, path] : scan.found) {
        if (discs.count(id)) continue;  // given on the command line: that one counts
        discs[id] = path;
        recognized.insert(id);
    }
    if (scan.findings.empty()) out("  keine Disc-Abbilder gefunden\n");
    // An image given on the command line is enough; the scan itself may have found none.
    if (discs.empty()) {
        err("Fehler: in " + dir + " ist keine Disc der Spiele\n");
        return 3;
    }
    return 0;
}

void console_support_report(const std::string& root, const std::vector<std::string>& python, int build_exit) {
    ReportInput in;
    in.root = root;
    in.tool_events = record().tool_events;
    in.tools_exit = record().tools_exit;
    in.tools_error = record().tools_error;
    in.discs = record().discs;
    in.build_exit = build_exit;
    // Copied before the result line is printed, so that line is not part of the report.
    in.log_lines = run_log_lines();
    in.python = python;
    std::string path, error;
    if (report_write(root, report_compose(in, report_redaction()), path, error))
        out("== Fehlerbericht: " + path + "\n");
    else
        err("Fehler: Fehlerbericht nicht gespeichert: " + error + "\n");
}

}  // namespace kvr
