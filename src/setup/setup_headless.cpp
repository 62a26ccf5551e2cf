#include "setup/setup_headless.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "collection/game_catalogue.h"
#include "collection/options.h"
#include "collection/project_layout.h"
#include "download/setup_download.h"
#include "download/setup_python.h"
#include "platform/child_exit.h"
#include "platform/console_attach.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "setup/headless_support.h"
#include "setup/phase_label.h"
#include "setup/setup_events.h"
#include "setup/setup_logic.h"
#include "setup/setup_process.h"

namespace fs = std::filesystem;

namespace kvr {

namespace {

constexpr Uint32 kPollMs = 20;
constexpr Uint64 kProgressEveryMs = 2000;

// "Fehler"/"Fehlt" lines and the failure summary go to standard error,
// everything else to standard output.
template <typename... A>
void out(const char* fmt, A... a) {
    std::printf(fmt, a...);
    console_keep(fmt, a...);
}
template <typename... A>
void err(const char* fmt, A... a) {
    std::fflush(stdout);  // keep the two streams in order on a shared console
    std::fprintf(stderr, fmt, a...);
    console_keep(fmt, a...);
}

// Decimal megabytes, rounded: 1288490188 bytes give "1288 MB". Sizes below 1 count as not known,
// which covers an event whose size kept its default of 0.
std::string size_text(std::int64_t bytes) {
    if (bytes < 1) return "Größe unbekannt";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1000000.0);
    return buf;
}

// Frees a user's path from the working directory before a script gets it. Normalising works on the
// text alone, so the file need not exist; if resolving fails, the input comes back as it was.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs_path(path), ec);
    if (ec) return path;
    const std::u8string s = p.lexically_normal().u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// The host part of a URL: what lies between "://" and the next "/".
std::string url_host(const std::string& url) {
    const auto scheme = url.find("://");
    const auto begin = scheme == std::string::npos ? 0 : scheme + 3;
    return url.substr(begin, url.find('/', begin) - begin);
}

// Prints "  N %" whenever the completed tenth changes.
class TenthsPrinter {
public:
    void report(std::int64_t done, std::int64_t total) {
        if (total <= 0) return;
        // Integer division floors to the completed tenth: 37 of 120 gives 370 / 120 = 3, printed
        // as 30 %. The multiplication must come first, as 37 / 120 alone would be 0.
        const std::int64_t tenths = done * 10 / total;
        if (tenths == last_) return;
        last_ = tenths;
        out("  %d %%\n", static_cast<int>(tenths * 10));
        std::fflush(stdout);
    }

private:
    // Differs from tenth 0, so the first report prints even at 0 %.
    std::int64_t last_ = -1;
};

// Polls the runner every 20 ms until it is done, hands each event over, and
// takes the last events after the reader has finished.
template <typename F>
void pump(SetupProcess& p, F&& on_event) {
    while (p.running()) {
        for (const auto& e : p.poll()) on_event(e);
        if (!p.running()) break;
        SDL_Delay(kPollMs);
    }
    // Output can still arrive between the loop's last poll and the end of the process, so the
    // final poll has to follow wait; done earlier, it could lose a closing error or result event.
    p.wait();
    for (const auto& e : p.poll()) on_event(e);
}

// Runs a script to its end; false (with the "Fehler" line printed) when it cannot start.
template <typename F>
bool run_script(const std::vector<std::string>& cmd, const std::string& root, const std::string& log,
                bool stdin_pipe, int& outcome, F&& on_event) {
    SetupProcess p;
    if (!p.start(cmd, root, log, stdin_pipe)) {
        err("Fehler: %s\n", p.error.c_str());
        // Lets callers that ignore the return value treat a failed start like a failed script.
        outcome = 1;
        return false;
    }
    pump(p, on_event);
    outcome = p.exit_code();
    return true;
}

int verify_disc(const std::vector<std::string>& python, const std::string& root, const char* id,
                const std::string& disc) {
    int outcome = 1;
    // The hash check stays on whatever the user chose, because the exit code must tell a known
    // image from an unknown one; run_setup_headless applies the skip option to the verdict. A
    // failed start leaves 1, which classify_disc turns into CheckFailed.
    run_script(verify_disc_cmd(python, root, id, disc, false), root, "", false, outcome, [](const SetupEvent&) {});
    return outcome;
}

// The Windows build brings its own embeddable Python; 1 when it is missing
// and cannot (or may not) be fetched, 0 to go on.
int provide_windows_python(const std::string& root, bool allow_download) {
    if (python_present(root)) return 0;
    if (allow_download) {
        out("== Python wird geladen\n");
        std::fflush(stdout);
        TenthsPrinter tenths;
        std::string error;
        const DownloadProgress progress = [&tenths](std::uint64_t done, std::uint64_t total) {
            if (total > 0)
                tenths.report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
            return true;
        };
        if (!fetch_python(root, progress, error)) {
            err("Fehler: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    err("Fehlt: Python %s (Embeddable)\n  Download: %s, Quelle %s (%s), mit --allow-download laden\n", kPythonVersion,
        kPythonUrl, url_host(kPythonUrl).c_str(), size_text(static_cast<std::int64_t>(kPythonArchiveSize)).c_str());
    return 1;
}

// Build progress for a person at a terminal: one line per game, rewritten in
// place with the German phase name and a percentage. A new game, an error or
// the end of the build closes the open line.
class ProgressLine {
public:
    void phase(const SetupEvent& e) {
        phases_[e.game] = e.phase;
        show(e.game, phase_label(e.phase));
    }
    void progress(const SetupEvent& e) {
        const std::string& phase = e.phase.empty() ? phases_[e.game] : e.phase;
        const long long percent = std::clamp(static_cast<long long>(e.done) * 100 / e.total, 0LL, 100LL);
        show(e.game, phase_label(phase) + " " + std::to_string(percent) + " %");
    }
    // Ends the open line, so that what follows starts on a line of its own.
    void close() {
        if (!open_) return;
        out("\n");
        std::fflush(stdout);
        open_ = false;
        shown_.clear();
    }

private:
    void show(const std::string& game, const std::string& what) {
        if (open_ && game != game_) close();
        const std::string text = game + ": " + what;
        if (open_ && text == shown_) return;
        // Blanks over the rest of a longer earlier text; counted in
        // characters, not bytes, since phase names may hold umlauts.
        const std::size_t width = chars(text), old = open_ ? chars(shown_) : 0;
        const std::string blank = old > width ? std::string(old - width, ' ') : std::string();
        out("\r%s%s", text.c_str(), blank.c_str());
        std::fflush(stdout);
        game_ = game;
        shown_ = text;
        open_ = true;
    }
    static std::size_t chars(const std::string& utf8) {
        std::size_t n = 0;
        for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
        return n;
    }

    std::map<std::string, std::string> phases_;  // the last phase of each game
    std::string game_;                           // game of the open line
    std::string shown_;                          // text of the open line
    bool open_ = false;
};

// "Zum Spielen den Launcher starten: <command>", the command with
// --project-root only when the launcher would not find the folder itself.
std::string launch_hint(const std::string& base, const std::string& root) {
    const auto quoted = [](const std::string& p) { return p.find(' ') == std::string::npos ? p : "\"" + p + "\""; };
    std::string cmd = quoted(base + "kvr-collection" + kExeSuffix);
    if (find_project_root(base, "") != root) cmd += " --project-root " + quoted(root);
    return "Zum Spielen den Launcher starten: " + cmd;
}

// Compares addresses, so g must point into kGames itself; a copy of an entry would be paired with
// its own original. The result is the first entry that isn't g.
const CollectionGame* other_game(const CollectionGame* g) {
    for (const auto& c : kGames)
        if (&c != g) return &c;
    return nullptr;
}

}  // namespace

int run_setup_headless(const HeadlessOptions& o, const std::string& base) {
    // A person reads a terminal; a file or a pipe keeps the plain lines that
    // scripts read.
    const bool terminal = is_terminal(stdout);
    // 1-3: command line and project folder
    for (const auto& e : o.errors) err("Fehler: %s\n", e.c_str());
    if (!o.errors.empty()) return 2;
    if (o.discs.empty() && o.discs_dir.empty()) {
        err("Fehler: mindestens eine Disc angeben (--kvr1996 <disc>, --kvr2000 <disc>)\n");
        return 2;
    }
    const std::string root = find_project_root(base, o.project_root);
    if (root.empty()) {
        err("Fehler: Projektordner nicht gefunden (tools/build_all.py)\n");
        return 2;
    }

    // 4-5: Python. Windows uses only the project's own embeddable Python;
    // elsewhere the system's python3 on PATH is the interpreter.
    if constexpr (kIsWindows) {
        if (provide_windows_python(root, o.allow_download) != 0) return 1;
    }
    const std::vector<std::string> python = find_python(root);
    if (python.empty()) {
        if constexpr (kIsWindows) {
            err("Fehler: Python 3 nicht gefunden%s\n", " (erwartet unter .tools/python/)");
        } else {
            err("Fehler: Python 3 nicht gefunden (kein python3 im PATH)\n"
                "  Bitte python3 mit der Paketverwaltung des Systems installieren, zum Beispiel: sudo apt install "
                "python3\n");
        }
        return 1;
    }
    out("== Projektordner: %s\n", root.c_str());
    std::fflush(stdout);

    // 7-9: tool check
    std::vector<SetupEvent> missing;
    std::string check_error;
    int outcome = 1;
    if (!run_script(tools_check_cmd(python, root), root, "", false, outcome, [&](const SetupEvent& e) {
            if (e.kind == EventKind::missing) missing.push_back(e);
            if (e.kind == EventKind::error) check_error = e.message;
        }))
        return 1;
    console_note_tools(missing, outcome, check_error);
    if (tools_check_failed(outcome, missing)) {
        err("Fehler: Werkzeugprüfung fehlgeschlagen (Exit %d)%s%s\n", outcome, check_error.empty() ? "" : ": ",
            check_error.c_str());
        return 1;
    }
    bool fetch_toolchain = false;
    bool blocked = false;
    for (const auto& m : missing) {
        if (!m.blocking) {
            out("Hinweis: %s – %s%s%s\n", m.name.c_str(), m.hint.c_str(),
                m.url.empty() ? "" : "\n  Download beim Bauen: ", m.url.c_str());
        } else if (m.id == "toolchain" && !m.url.empty() && o.allow_download) {
            fetch_toolchain = true;
        } else {
            err("Fehlt: %s\n  %s\n", m.name.c_str(), m.hint.c_str());
            if (!m.url.empty())
                err("  Download: %s (%s), mit --allow-download laden\n", m.url.c_str(), size_text(m.size).c_str());
            blocked = true;
        }
    }
    if (blocked) return 1;

    // 10: install folder
    std::uint64_t free_bytes = 0;
    bool writable = false;
    probe_root(root, free_bytes, writable);
    const RootCheck rc =
        check_root(root, true, static_cast<int>(o.discs_dir.empty() ? o.discs.size() : kGames.size()), fetch_toolchain,
                   free_bytes, writable);
    if (!rc.writable) err("Fehler: in %s darf nicht geschrieben werden\n", root.c_str());
    if (rc.too_long)
        err("Fehler: Ordnerpfad zu lang (höchstens %d Zeichen); bitte in einen kurzen Ordner wie C:\\Spiele\\KVR "
            "entpacken\n",
            kMaxRootChars);
    if (rc.bad_chars)
        err("Fehler: Umlaute oder Sonderzeichen im Ordnerpfad (%s); velkor kann so nicht bauen. Bitte in einen "
            "Ordner nur mit A–Z, 0–9, Leerzeichen entpacken\n",
            root.c_str());
    if (rc.low_space)
        err("Fehler: zu wenig Platz: %.1f GB nötig, %.1f GB frei\n", static_cast<double>(rc.need_bytes) / 1e9,
            static_cast<double>(rc.free_bytes) / 1e9);
    if (!rc.writable || rc.too_long || rc.bad_chars || rc.low_space) return 1;

    // 11: toolchain
    if (fetch_toolchain) {
        out("== Werkzeugpaket wird geladen\n");
        std::fflush(stdout);
        TenthsPrinter tenths;
        if (!run_script(fetch_toolchain_cmd(python, root), root, "", false, outcome, [&](const SetupEvent& e) {
                if (e.kind == EventKind::progress && e.total > 0) tenths.report(e.done, e.total);
                if (e.kind == EventKind::error) err("%s\n", e.message.c_str());
            }))
            return 1;
        if (outcome != 0) {
            err("Fehler: Werkzeugpaket nicht geladen (Exit %d)\n", outcome);
            return 1;
        }
    }

    // 12-13: build request and disc checks
    BuildRequest request;
    request.bios = o.bios.empty() ? std::string() : absolute(o.bios);
    request.build_type = o.build_type;
    request.jobs = o.jobs;
    request.skip_hash_check = o.skip_hash_check;
    // --discs-dir fills the games not given on the command line; the images
    // it recognised need no second check.
    std::map<std::string, std::string> discs = o.discs;
    std::set<std::string> scanned;
    if (!o.discs_dir.empty()) {
        if (const int rc = console_scan_discs(python, root, absolute(o.discs_dir), discs, scanned); rc != 0) return rc;
    }
    for (const auto& [id, path] : discs) {
        const CollectionGame* game = catalogue_game(id);
        if (!game) continue;  // the parser only fills catalogue ids
        const CollectionGame* other = other_game(game);
        std::string disc = absolute(path);
        if (!console_precheck(id, disc)) return 3;
        DiscStatus verdict;
        int first = -1;
        if (scanned.count(id)) {
            verdict = DiscStatus::Recognized;
        } else if (!path_is_file(disc)) {
            verdict = DiscStatus::NotFound;
        } else if (disc_check_deferred(disc)) {
            verdict = DiscStatus::Deferred;
        } else {
            first = verify_disc(python, root, id.c_str(), disc);
            int second = -1;
            if (first == 3 && other) second = verify_disc(python, root, other->id, disc);
            verdict = classify_disc(true, first, second);
        }
        const std::string text = disc_status_text(verdict, *game, other);
        if (terminal && verdict == DiscStatus::NotFound)
            out("%s: %s: %s\n", id.c_str(), text.c_str(), disc.c_str());
        else
            out("%s: %s\n", id.c_str(), text.c_str());
        console_note_verdict(id, disc, text);
        std::fflush(stdout);
        switch (verdict) {
        case DiscStatus::CheckFailed: err("Fehler: verify-disc endete mit Exit %d\n", first); return 1;
        case DiscStatus::UnknownImage:
            if (o.skip_hash_check) break;
            out("  mit --skip-hash-check trotzdem versuchen\n");
            return 3;
        case DiscStatus::WrongGame:
        case DiscStatus::NotFound: return 3;
        default: break;
        }
        request.discs[id] = disc;
    }

    // 14-15: build
    std::error_code ec;
    fs::create_directories(fs_path(root + "/" + layout::kPlay), ec);
    const std::string log = root + "/" + layout::kSetupLog;
    out("== Bauen (Log: %s)\n", log.c_str());
    std::fflush(stdout);
    // Progress lines at most every two seconds; the first one at once.
    bool progress_shown = false;
    Uint64 last_progress = 0;
    ProgressLine line;
    run_script(build_cmd(python, root, request), root, log, true, outcome, [&](const SetupEvent& e) {
        if (terminal) {
            if (e.kind == EventKind::phase) {
                line.phase(e);
            } else if (e.kind == EventKind::progress && e.total > 0) {
                line.progress(e);
            } else if (e.kind == EventKind::error) {
                line.close();
                err("%s\n", e.message.c_str());
            }
            return;
        }
        if (e.kind == EventKind::phase) {
            out("%s: %s\n", e.game.c_str(), e.phase.c_str());
        } else if (e.kind == EventKind::progress && e.total > 0) {
            const Uint64 now = SDL_GetTicks();
            if (!progress_shown || now - last_progress > kProgressEveryMs) {
                progress_shown = true;
                last_progress = now;
                out("%s: %s %d/%d\n", e.game.c_str(), e.phase.c_str(), e.done, e.total);
            }
        } else if (e.kind == EventKind::error) {
            err("%s\n", e.message.c_str());
        }
        std::fflush(stdout);
    });
    line.close();
    if (outcome == 0) {
        out("== Setup fertig: %s/%s\n", root.c_str(), layout::kPlayGames);
        if (terminal) out("%s\n", launch_hint(base, root).c_str());
        std::fflush(stdout);
        return 0;
    }
    err("== Setup fehlgeschlagen (Exit %d), Log: %s\n", outcome, log.c_str());
    console_support_report(root, python, outcome);
    // The text shows the real outcome; the exit status must not wrap to 0.
    return exit_status(outcome);
}

int run_console_mode(Options& o) {
    const std::string base = base_folder();
    if (o.setup_android) return run_setup_android_headless(o.headless, base);
    attach_parent_console();
    // A wrong build type joins the parser's errors instead of being reported here, so
    // run_setup_headless prints them together and returns 2.
    if (o.headless.build_type != "release" && o.headless.build_type != "dev")
        o.headless.errors.emplace_back("--build-type release|dev");
    return run_setup_headless(o.headless, base);
}

}  // namespace kvr
