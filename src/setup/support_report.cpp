/*
 * Builds the texts of a report in memory from the caller's ReportInput, the end of the log on disk
 * and facts asked of the system. The helpers return raw text; report_compose passes each one
 * through redact before handing the files out. report_listing and report_write take that same
 * vector, so the sizes shown and the archive written come from the same redacted text. The noted
 * renderer name is the only shared state, kept behind a mutex and used when the input names none.
 */
#include "setup/support_report.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "archive/zip_writer.h"
#include "collection/game_catalogue.h"
#include "collection/project_layout.h"
#include "platform/os.h"
#include "platform/os_version.h"
#include "platform/paths.h"
#include "platform/user_places.h"

#ifndef KVR_VERSION
#define KVR_VERSION "unbekannt"
#endif

namespace fs = std::filesystem;

namespace kvr {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that continue a name: "/home/ann" is not the start of
// "/home/anna", nor "root" a word of "--project-root". A dot ends a sentence
// as often as it starts an extension, so it does not count.
bool name_char(char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so "ann" is not found at the start
    // of "anné". Plain char may be signed, which would make such bytes negative; hence the cast.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool same_at(const std::string& text, std::size_t at, const std::string& what, bool ignore_case, bool any_slash) {
    if (at + what.size() > text.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k) {
        char a = text[at + k], b = what[k];
        if (any_slash && (a == '\\' || a == '/') && (b == '\\' || b == '/')) continue;
        if (ignore_case) {
            a = lower(a);
            b = lower(b);
        }
        if (a != b) return false;
    }
    return true;
}

// Replaces `what` by `with` where it is not glued to a longer name: never
// inside a word when `word` is set, and never followed by a name character.
std::string replace_all(const std::string& text, const std::string& what, const std::string& with, bool word,
                        bool ignore_case, bool any_slash) {
    // An empty pattern would match without moving i forward, so the loop below might not end.
    if (what.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Looks at the source text, not at out, so an earlier replacement does not change the
        // preceding character. Without word the left side is free, which lets a home folder match
        // in "-I/home/ann".
        const bool before_ok = !word || i == 0 || !name_char(text[i - 1]);
        const std::size_t end = i + what.size();
        if (before_ok && same_at(text, i, what, ignore_case, any_slash) &&
            (end == text.size() || !name_char(text[end]))) {
            out += with;
            i = end;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string tail_of_log(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return "(" + std::string(layout::kSetupLog) + " gibt es nicht)\n";
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A log of 5,000,000 bytes is read from 3,000,000 on; one of 2,000,000 bytes or less is read
    // from 0 and gets neither the trimming nor the note below.
    const std::streamoff start = size > static_cast<std::streamoff>(kReportLogTail)
                                     ? size - static_cast<std::streamoff>(kReportLogTail)
                                     : 0;
    in.seekg(start, std::ios::beg);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (start > 0) {  // from the first whole line on
        // The cut can fall inside a line or a multi-byte character; dropping everything up to the
        // first line end removes the fragment. A tail without a line end becomes empty, leaving
        // just the note.
        const auto nl = text.find('\n');
        text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
        text = "(gekürzt: die letzten " + std::to_string(kReportLogTail / 1000000) + " MB)\n" + text;
    }
    return text;
}

std::string tools_text(const ReportInput& in) {
    std::string t;
    // Has to come before the empty-list case: a check that never ran has no events either and
    // would read as one that found nothing missing.
    if (in.tools_exit < 0) return "Die Werkzeugprüfung lief nicht.\n";
    t += "Werkzeugprüfung: Exit " + std::to_string(in.tools_exit) + "\n";
    if (!in.tools_error.empty()) t += "Fehler: " + in.tools_error + "\n";
    if (in.tool_events.empty()) t += "Keine fehlenden Werkzeuge gemeldet.\n";
    for (const SetupEvent& e : in.tool_events) {
        t += "\n" + std::string(e.blocking ? "Fehlt: " : "Hinweis: ") + e.name + " (" + e.id + ")\n";
        if (!e.hint.empty()) t += "  " + e.hint + "\n";
        if (!e.url.empty()) t += "  Download: " + e.url + " (" + std::to_string(e.size) + " Bytes)\n";
    }
    return t;
}

std::string discs_text(const ReportInput& in) {
    std::string t;
    if (in.discs.empty()) t += "Keine Disc gewählt.\n";
    for (const ReportDisc& d : in.discs) {
        const CollectionGame* g = catalogue_game(d.game_id);
        t += d.game_id + (g ? std::string(" (") + g->title + ")" : std::string()) + "\n";
        t += "  Abbild: " + (d.path.empty() ? std::string("(keine Disc)") : d.path) + "\n";
        if (!d.verdict.empty()) t += "  Ergebnis: " + d.verdict + "\n";
        if (!d.precheck.empty()) t += "  Vorprüfung: " + d.precheck + "\n";
        if (!d.detail.empty()) t += "  " + d.detail + "\n";
    }
    if (in.build_exit >= 0) {
        t += "\nBauen: Exit " + std::to_string(in.build_exit) + "\n";
        if (!in.build_error.empty()) t += "Fehler: " + in.build_error + "\n";
    }
    return t;
}

std::string lines_text(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t.empty() ? "(keine Zeilen)\n" : t;
}

// Function-local statics are built on first use, so no start-up order matters. Lock this mutex
// before touching noted_renderer(), which returns a bare reference.
std::mutex& renderer_mutex() {
    static std::mutex m;
    return m;
}

std::string& noted_renderer() {
    static std::string r;
    return r;
}

}  // namespace

void report_note_gl_renderer(const std::string& renderer) {
    std::lock_guard<std::mutex> lock(renderer_mutex());
    noted_renderer() = renderer;
}

Redaction report_redaction() {
    Redaction r;
    r.home = home_folder();
    r.user = user_name();
    r.ignore_case = kIsWindows;
    return r;
}

std::string redact(const std::string& text, const Redaction& r) {
    // The home folder goes first because it usually contains the user name: "/home/ann/x" becomes
    // "~/x". With the name replaced first, the text would be "/home/<user>/x" and the home folder
    // would no longer be found.
    std::string out = text;
    // A home of "/" would turn every path into "~"; it hides nothing.
    if (r.home.size() > 1) out = replace_all(out, r.home, "~", false, r.ignore_case, r.ignore_case);
    // Slashes are not interchangeable here, as a user name is no path; for the home folder above,
    // ignore_case switches on both rules.
    if (!r.user.empty()) out = replace_all(out, r.user, "<user>", true, r.ignore_case, false);
    return out;
}

std::string report_system_facts(const std::string& root, const std::string& gl_renderer,
                                const std::vector<std::string>& python) {
    std::string t;
    t += std::string("Launcher: kvr-collection ") + KVR_VERSION + "\n";
    t += "Betriebssystem: " + os_version() + " (" + SDL_GetPlatform() + ")\n";
    t += "Prozessorkerne: " + std::to_string(SDL_GetNumLogicalCPUCores()) + "\n";
    t += "Arbeitsspeicher: " + std::to_string(SDL_GetSystemRAM()) + " MiB\n";
    std::error_code ec;
    // With ec passed, a failed query is reported instead of thrown, so the report still gets its
    // other facts. The divisor below is decimal: 12,340,000,000 bytes give "12.3 GB".
    const fs::space_info space = fs::space(fs_path(root), ec);
    char buf[64];
    if (ec) {
        t += "Freier Platz: unbekannt\n";
    } else {
        std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(space.available) / 1e9);
        t += std::string("Freier Platz im Projektordner: ") + buf + "\n";
    }
    t += "Grafik (OpenGL): " + (gl_renderer.empty() ? std::string("kein Fenster (Konsole)") : gl_renderer) + "\n";
    const int v = SDL_GetVersion();
    t += "SDL: " + std::to_string(SDL_VERSIONNUM_MAJOR(v)) + "." + std::to_string(SDL_VERSIONNUM_MINOR(v)) + "." +
         std::to_string(SDL_VERSIONNUM_MICRO(v)) + " (" + SDL_GetRevision() + ")\n";
    t += "Projektordner: " + root + "\n";
    t += "Python: " + (python.empty() ? std::string("nicht gefunden") : python.front()) + "\n";
    return t;
}

std::vector<ReportFile> report_compose(const ReportInput& in, const Redaction& r) {
    std::string renderer = in.gl_renderer;
    if (renderer.empty()) {
        // Held just for copying the string, not while the log is read below.
        std::lock_guard<std::mutex> lock(renderer_mutex());
        renderer = noted_renderer();
    }
    std::vector<ReportFile> files = {
        {"setup.log", tail_of_log(in.root + "/" + layout::kSetupLog)},
        {"werkzeuge.txt", tools_text(in)},
        {"discs.txt", discs_text(in)},
        {"protokoll.txt", lines_text(in.log_lines)},
        {"system.txt", report_system_facts(in.root, renderer, in.python)},
    };
    // Runs once the texts are complete, so paths in log lines, error messages and disc entries are
    // covered alike. A new file added to the list above is covered too.
    for (ReportFile& f : files) f.text = redact(f.text, r);
    return files;
}

std::vector<std::string> report_listing(const std::vector<ReportFile>& files) {
    std::vector<std::string> out;
    for (const ReportFile& f : files) {
        char buf[32];
        const double n = static_cast<double>(f.text.size());
        // The unit is chosen from the exact count, before rounding: 999,600 bytes show as "1000
        // kB", while 1,940,000 show as "1,9 MB".
        if (f.text.size() < 1000)
            std::snprintf(buf, sizeof buf, "%zu B", f.text.size());
        else if (f.text.size() < 1000000)
            std::snprintf(buf, sizeof buf, "%.0f kB", n / 1e3);
        else
            std::snprintf(buf, sizeof buf, "%.1f MB", n / 1e6);
        std::string size = buf;
        for (auto& c : size)
            if (c == '.') c = ',';
        out.push_back(f.name + " · " + size);
    }
    return out;
}

std::string report_file_name() {
    SDL_Time now = 0;
    SDL_DateTime t{};
    char buf[64];
    // The last argument asks for local time. If the clock or the conversion fails, the name falls
    // back to SDL's millisecond counter, which can repeat between runs; report_write tries other
    // names when one is taken.
    if (SDL_GetCurrentTime(&now) && SDL_TimeToDateTime(now, &t, true))
        std::snprintf(buf, sizeof buf, "kvr-report-%04d-%02d-%02d-%02d%02d%02d.zip", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    else
        std::snprintf(buf, sizeof buf, "kvr-report-%llu.zip", static_cast<unsigned long long>(SDL_GetTicks()));
    return buf;
}

bool report_write(const std::string& root, const std::vector<ReportFile>& files, std::string& path,
                  std::string& error) {
    const std::string folder = root + "/play/reports";
    std::error_code ec;
    fs::create_directories(fs_path(folder), ec);
    if (ec) {
        error = "Ordner lässt sich nicht anlegen: " + folder;
        return false;
    }
    const std::string name = report_file_name();
    // Cuts off ".zip", so both name forms of report_file_name() must keep that ending.
    const std::string stem = name.substr(0, name.size() - 4);
    std::string candidate = folder + "/" + name;
    for (int n = 2; fs::exists(fs_path(candidate), ec) && n < 1000; ++n)
        candidate = folder + "/" + stem + "-" + std::to_string(n) + ".zip";
    std::vector<ZipWriteEntry> entries;
    for (const ReportFile& f : files) entries.push_back({f.name, f.text, true});
    if (!zip_write(candidate, entries, error)) return false;
    // Set only after the archive was written; on failure the caller's path stays as it was.
    path = candidate;
    return true;
}

}  // namespace kvr
