// The console Android build (--setup-android): the Android wizard's flow run
// to its end without a window. Tool check; the SDK licence, accepted only
// with --accept-android-license and then exactly the text that was written
// out for reading; the downloads; the APK build; then the APK installed on
// the one phone that adb reports ready, if there is one.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "collection/options.h"
#include "collection/project_layout.h"
#include "collection/project_root.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_headless.h"
#include "setup/setup_logic.h"
#include "wizard/android_flow.h"

namespace kvr {

namespace {

using namespace android_flow;

constexpr Uint32 kPollMs = 20;
constexpr Uint64 kProgressEveryMs = 2000;
constexpr const char* kLicenseCopy = "play/android/android-sdk-license.txt";

// "Fehler"/"Fehlt" lines and the failure summary go to standard error,
// everything else to standard output.
template <typename... A>
void out(const char* fmt, A... a) {
    std::printf(fmt, a...);
    std::fflush(stdout);
}
template <typename... A>
void err(const char* fmt, A... a) {
    std::fflush(stdout);  // keep the two streams in order on a shared console
    std::fprintf(stderr, fmt, a...);
}

// The flow logs its page changes for the window; the console prints its own
// lines instead, so the flow's informational log lines are held back here.
class QuietPageLog {
public:
    QuietPageLog() : old_(SDL_GetLogPriority(SDL_LOG_CATEGORY_APPLICATION)) {
        SDL_SetLogPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_WARN);
    }
    ~QuietPageLog() { SDL_SetLogPriority(SDL_LOG_CATEGORY_APPLICATION, old_); }
    QuietPageLog(const QuietPageLog&) = delete;
    QuietPageLog& operator=(const QuietPageLog&) = delete;

private:
    SDL_LogPriority old_;
};

// Frames of the flow, every 20 ms, until `done` holds.
template <typename Done>
void run_until(AndroidWizard& w, Done&& done, const FlowObserver& observer = {}) {
    for (;;) {
        frame_update(w, observer);
        if (done()) return;
        SDL_Delay(kPollMs);
    }
}

bool tools_settled(const AndroidWizard& w) { return !w.check_proc && !w.license_proc; }

const char* step_title(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[1] == "android") return "Android-SDK wird geladen";
    if (args.size() == 2 && args[1] == "sdl3") return "SDL3-Quellen werden geladen";
    return "Android-SDK-Lizenz wird angenommen";
}

bool fetchable(const SetupEvent& m) {
    return m.id == "android-license" || m.id == "android-sdk" || m.id == "sdl3-source";
}

// Prints the items that stop the build; true when there was one.
bool report_gaps(const AndroidWizard& w, bool fetchable_too) {
    bool blocked = false;
    for (const auto& m : w.missing) {
        if (!fetchable_too && fetchable(m)) continue;
        if (!m.blocking) {
            out("Hinweis: %s – %s\n", m.name.c_str(), m.hint.c_str());
            continue;
        }
        err("Fehlt: %s\n  %s\n", m.name.c_str(), m.hint.c_str());
        blocked = true;
    }
    return blocked;
}

// The licence text as the user reads it before accepting: a file beside the
// APK holding exactly the text whose SHA-1 is accepted.
bool write_license_copy(const std::string& root, const std::string& text, std::string& path) {
    path = root + "/" + kLicenseCopy;
    std::error_code ec;
    std::filesystem::create_directories(fs_path(root + "/" + layout::kAndroidOut), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(fs_path(tmp), std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!f) return false;
    }
    std::filesystem::rename(fs_path(tmp), fs_path(path), ec);
    if (ec) std::filesystem::remove(fs_path(tmp), ec);
    return !ec;
}

// Prints "  N %" whenever the completed tenth changes.
class TenthsPrinter {
public:
    void report(std::int64_t done, std::int64_t total) {
        if (total <= 0) return;
        const std::int64_t tenths = done * 10 / total;
        if (tenths == last_) return;
        last_ = tenths;
        out("  %d %%\n", static_cast<int>(tenths * 10));
    }

private:
    std::int64_t last_ = -1;
};

// 0 when the tools are in place afterwards, else the exit code.
int provide_tools(AndroidWizard& w, bool accept_license) {
    out("== Android-Werkzeuge werden geprüft\n");
    start_check(w);
    run_until(w, [&] { return tools_settled(w); });
    if (!w.check_error.empty()) {
        err("Fehler: Android-Werkzeugprüfung fehlgeschlagen: %s\n", w.check_error.c_str());
        return 1;
    }
    if (w.check_exit == 0) return 0;
    if (report_gaps(w, false)) return 1;

    if (is_missing(w, "android-license")) {
        if (w.license_sha1.empty()) {
            err("Fehler: Lizenztext des Android-SDK nicht geladen%s%s\n", w.license_error.empty() ? "" : ": ",
                w.license_error.c_str());
            return 1;
        }
        std::string copy;
        if (!write_license_copy(w.root, w.license_text, copy)) {
            err("Fehler: Datei lässt sich nicht schreiben: %s\n", copy.c_str());
            return 1;
        }
        if (!accept_license) {
            err("Fehlt: Android-SDK-Lizenz (Google)\n  Bitte lesen: %s\n"
                "  Die Pakete werden erst nach der Annahme geladen: mit --accept-android-license annehmen\n",
                copy.c_str());
            return 1;
        }
        out("Android-SDK-Lizenz: %s (SHA-1 %s)\n", copy.c_str(), w.license_sha1.c_str());
    }

    queue_downloads(w);
    const std::vector<std::vector<std::string>> steps(w.fetch_queue.begin(), w.fetch_queue.end());
    size_t waiting = steps.size();  // steps not yet started
    TenthsPrinter tenths;
    // A step has started when the queue got shorter and its process is there.
    auto announce = [&] {
        if (!w.fetch_proc || w.fetch_queue.size() >= waiting) return;
        out("== %s\n", step_title(steps[steps.size() - waiting]));
        waiting = w.fetch_queue.size();
        tenths = TenthsPrinter();
    };
    FlowObserver observer;
    observer.fetch = [&](const SetupEvent& e) {
        if (e.kind == EventKind::progress) tenths.report(e.done, e.total);
    };
    start_next_fetch(w);
    announce();
    run_until(w, [&] {
        announce();
        return !w.fetch_proc && w.fetch_queue.empty() && tools_settled(w);
    }, observer);
    if (!w.fetch_error.empty()) {
        err("Fehler: %s\n", w.fetch_error.c_str());
        return 1;
    }
    if (!w.check_error.empty()) {
        err("Fehler: Android-Werkzeugprüfung fehlgeschlagen: %s\n", w.check_error.c_str());
        return 1;
    }
    if (w.check_exit != 0) {
        report_gaps(w, true);
        err("Fehler: Android-Werkzeuge fehlen nach dem Laden noch (Exit %d)\n", w.check_exit);
        return 1;
    }
    return 0;
}

// The build's lines on the console; the full output is in the build log.
class BuildPrinter {
public:
    void operator()(const SetupEvent& e) {
        if (e.kind == EventKind::phase) {
            out("%s: %s\n", e.game.c_str(), e.phase.c_str());
        } else if (e.kind == EventKind::progress && e.total > 0) {
            const Uint64 now = SDL_GetTicks();
            if (!shown_ || now - last_ > kProgressEveryMs) {
                shown_ = true;
                last_ = now;
                out("%s: %s %d/%d\n", e.game.c_str(), e.phase.c_str(), e.done, e.total);
            }
        } else if (e.event == "skip") {
            out("%s: übersprungen (%s)\n", e.game.c_str(), e.reason.c_str());
        } else if (e.kind == EventKind::error) {
            err("%s\n", e.message.c_str());
        }
    }

private:
    bool shown_ = false;
    Uint64 last_ = 0;
};

// The APK on the one phone adb reports ready. Nothing to install on is no
// failure: the APK is built, and the window's phone page or a copy by hand
// take it from there.
int install_on_phone(AndroidWizard& w) {
    out("== Handys werden gesucht\n");
    start_devices(w);
    run_until(w, [&] { return !w.devices_proc; });
    if (!w.devices_error.empty()) {
        out("Hinweis: keine Installation per USB: %s\n", w.devices_error.c_str());
        return 0;
    }
    std::vector<std::string> ready;
    for (const auto& d : w.device_events) {
        if (d.state == "device") {
            ready.push_back(d.serial);
            out("Gerät %s: bereit\n", d.serial.c_str());
        } else {
            out("Gerät %s: %s\n", d.serial.c_str(), d.hint.empty() ? d.state.c_str() : d.hint.c_str());
        }
    }
    if (!w.device_hint.empty()) out("Hinweis: %s\n", w.device_hint.c_str());
    if (ready.size() != 1) {
        if (ready.size() > 1)
            out("Hinweis: mehrere Handys bereit; bitte nur eins anschließen oder im Fenster installieren "
                "(--android-page 3)\n");
        return 0;
    }
    out("== APK wird auf %s installiert\n", ready.front().c_str());
    start_install(w, ready.front());
    run_until(w, [&] { return !w.install_proc; });
    if (!w.install_ok) {
        err("Fehler: %s\n", w.install_message.c_str());
        return 1;
    }
    out("%s\n", w.install_message.c_str());
    return 0;
}

}  // namespace

int run_setup_android_headless(const HeadlessOptions& o, const std::string& base) {
    for (const auto& e : o.errors) err("Fehler: %s\n", e.c_str());
    if (!o.errors.empty()) return 2;
    if (!o.discs.empty()) {
        err("Fehler: --setup-android nimmt die Discs aus dem PC-Setup, keine --kvr1996/--kvr2000\n");
        return 2;
    }
    if constexpr (kIsWindows) {
        err("Fehler: die Android-APK lässt sich nur unter Linux bauen\n");
        return 2;
    }
    const std::string root = find_project_root(base, o.project_root);
    if (root.empty()) {
        err("Fehler: Projektordner nicht gefunden (tools/build_all.py)\n");
        return 2;
    }

    const QuietPageLog quiet;
    AndroidWizard w;
    w.root = root;
    w.python = find_python(root);
    if (w.python.empty()) {
        err("Fehler: Python 3 nicht gefunden (kein python3 im PATH)\n"
            "  Bitte python3 mit der Paketverwaltung des Systems installieren, zum Beispiel: sudo apt install "
            "python3\n");
        return 1;
    }
    load_games(w);
    if (w.games.empty()) {
        err("Fehler: kein Spiel eingerichtet (play/games/<id>/disc.cfg fehlt); zuerst die Spiele mit --setup bauen\n");
        return 1;
    }
    out("== Projektordner: %s\n", root.c_str());

    if (const int code = provide_tools(w, o.accept_android_license); code != 0) return code;

    const std::string log = root + "/" + layout::kAndroidBuildLog;
    out("== APK bauen (Log: %s)\n", log.c_str());
    w.skip_hash_check = o.skip_hash_check;
    start_build(w);
    BuildPrinter printer;
    FlowObserver observer;
    observer.build = [&](const SetupEvent& e) { printer(e); };
    run_until(w, [&] { return !w.build_proc; }, observer);
    if (w.build_exit != 0) {
        if (w.build_error == kStartFailed) err("Fehler: %s\n", kStartFailed);
        if (w.build_exit == 3 && !w.skip_hash_check) out("  mit --skip-hash-check trotzdem versuchen\n");
        err("== APK-Bau fehlgeschlagen (Exit %d), Log: %s\n", w.build_exit, log.c_str());
        return w.build_exit;
    }
    out("== APK fertig: %s\n", apk_file(w).c_str());
    return install_on_phone(w);
}

}  // namespace kvr
