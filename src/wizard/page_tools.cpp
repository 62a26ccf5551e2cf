// The tools page: Python, the tool check's findings, the folder rules.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "download/setup_python.h"
#include "wizard/page_style.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_text.h"

namespace kvr {

namespace {

// The command the Linux Python box suggests.
constexpr const char* kInstallPython = "sudo apt install python3";

// A negative fraction puts ImGui's progress bar into its indeterminate mode, and the changing
// value is what moves it. The elapsed time is therefore negated: 2.5 seconds gives -2.5.
float animated() { return -1.0f * static_cast<float>(ImGui::GetTime()); }

void draw_bar(const BarView& b) {
    // A width of -1 stretches the bar to the right edge, and a height of 0 takes ImGui's default.
    ImGui::ProgressBar(b.animated ? animated() : b.fraction, ImVec2(-1.0f, 0.0f), b.overlay.c_str());
}

// Shows either the running download or the button that starts one. Clicks only go into `out`;
// wizard_apply starts or cancels the fetch.
void draw_python_download(Wizard& w, WizardEvents& out) {
    ImGui::TextColored(kRed, "Fehlt: Python %s (Embeddable)", kPythonVersion);
    const std::string size = size_text(static_cast<std::int64_t>(kPythonArchiveSize));
    const std::string source =
        "Quelle: " + source_of(python_download_url()) + " · " + size + " · Prüfsumme SHA-256 " + kPythonSha256;
    // Goes through "%s" because the text contains a URL, where a percent sign would otherwise be
    // read as a format.
    ImGui::TextWrapped("%s", source.c_str());
    BackgroundFetch& f = w.python_fetch;
    if (f.running()) {
        // Loaded once, so the zero test and the division see the same value. A total of 0 draws an
        // empty bar; 5,000,000 received of 20,000,000 gives 0.25.
        const std::uint64_t total = f.total.load();
        const float fraction =
            total == 0 ? 0.0f
                       : static_cast<float>(static_cast<double>(f.received.load()) / static_cast<double>(total));
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), "Herunterladen...");
        if (ImGui::Button("Abbrechen")) out.push_back({WizardAction::CancelPython});
        // Nothing below is drawn while the fetch runs, so the start button and the result of an
        // earlier attempt stay away from the bar.
        return;
    }
    const std::string label = "Herunterladen (" + size + ")";
    if (ImGui::Button(label.c_str())) out.push_back({WizardAction::DownloadPython});
    // The cancel note takes precedence: a fetch that is cancelled and also has an error text shows
    // only the grey line.
    if (f.cancelled)
        ImGui::TextDisabled("Abgebrochen.");
    else if (!f.error.empty())
        wrapped_colored(kRed, f.error);
}

// Where no Python can be downloaded (the embeddable archive is for Windows),
// the system's python3 runs the scripts.
void draw_python_install_hint(WizardEvents& out) {
    ImGui::TextColored(kRed, "Fehlt: Python 3");
    ImGui::TextWrapped(
        "Die Build-Skripte laufen mit dem Python 3 des Systems (python3 im PATH). Bitte python3 mit der "
        "Paketverwaltung installieren, zum Beispiel:");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kInstallPython);
    ImGui::SameLine();
    // The -1 fills the unused target; Copy reads only the text, which is the same constant as the
    // one displayed.
    if (ImGui::SmallButton("Kopieren")) out.push_back({WizardAction::Copy, -1, kInstallPython});
    ImGui::TextDisabled("Fedora: sudo dnf install python3 · Arch: sudo pacman -S python");
    ImGui::TextWrapped("Danach hier erneut prüfen.");
    if (ImGui::Button("Erneut prüfen")) out.push_back({WizardAction::FindPython});
}

// One bordered box per finding. The id "toolchain" gets its own download controls, and any other
// finding shows its hint.
void draw_tool(Wizard& w, const SetupEvent& e, WizardEvents& out) {
    // Flattened like the disc boxes: the cursor moves through the box's buttons
    // instead of stopping at the box.
    ImGui::BeginChild("tool", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY |
                          ImGuiChildFlags_NavFlattened);
    ImGui::TextColored(e.blocking ? kRed : kYellow, "%s %s", e.blocking ? "Fehlt:" : "Hinweis:", e.name.c_str());
    if (e.id == "toolchain") {
        ImGui::TextWrapped("Quelle: %s · %s · Prüfsumme SHA-256 %s", source_of(e.url).c_str(),
                           size_text(e.size).c_str(), e.sha256.c_str());
        // The process pointer doubles as the running flag: while it is set, the bar replaces both
        // the button and the last error.
        if (w.toolchain_fetch) {
            draw_bar(toolchain_bar(w.fetch_done, w.fetch_total));
        } else {
            const std::string label = "Herunterladen (" + size_text(e.size) + ")";
            if (ImGui::Button(label.c_str())) out.push_back({WizardAction::DownloadToolchain});
            if (!w.fetch_error.empty()) wrapped_colored(kRed, w.fetch_error);
        }
    } else {
        ImGui::TextWrapped("%s", e.hint.c_str());
        // A blocking finding offers its hint for the clipboard. A non-blocking one with a URL says
        // instead that the build loads it, and without a URL the hint stands alone.
        if (e.blocking) {
            ImGui::SameLine();
            if (ImGui::SmallButton("Kopieren")) out.push_back({WizardAction::Copy, -1, e.hint});
        } else if (!e.url.empty()) {
            ImGui::TextDisabled("Wird beim Bauen geladen: %s (%s)", source_of(e.url).c_str(), size_text(e.size).c_str());
        }
    }
    ImGui::EndChild();
}

}  // namespace

// The rules are tested independently, so several messages can appear together. With `all` false
// only the disk space rule is shown.
void draw_root_rules(const RootCheck& c, bool all) {
    if (all && !c.writable)
        wrapped_colored(kRed,
                             "In diesen Ordner darf nicht geschrieben werden. Bitte die Collection in einen eigenen "
                             "Ordner entpacken (nicht Programme).");
    if (all && c.too_long) {
        char text[200];
        // The limit in the message comes from kMaxRootChars, so the text follows that constant.
        std::snprintf(text, sizeof text,
                      "Der Ordnerpfad ist zu lang (höchstens %d Zeichen). Bitte in einen kurzen Ordner wie "
                      "C:\\Spiele\\KVR entpacken.",
                      kMaxRootChars);
        wrapped_colored(kRed, text);
    }
    if (all && c.bad_chars)
        wrapped_colored(kRed,
                             "Der Ordnerpfad enthält Umlaute oder Sonderzeichen; damit kann velkor nicht bauen. Bitte "
                             "in einen Ordner nur mit A-Z, 0-9 und Leerzeichen entpacken.");
    if (c.low_space) {
        char text[120];
        // Bytes become decimal gigabytes, not GiB: 12,500,000,000 is shown as 12.5 GB.
        std::snprintf(text, sizeof text, "Zu wenig Platz: %.1f GB nötig, %.1f GB frei.",
                      static_cast<double>(c.need_bytes) / 1e9, static_cast<double>(c.free_bytes) / 1e9);
        wrapped_colored(kRed, text);
    }
}

// The page has three stages: no Python, tool check running, and findings with a verdict. The first
// two return early, so "Weiter" is drawn only in the last.
void draw_tools_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Tools), "Einrichtung", 2, 5);
    if (w.python.empty()) {
        // Flattened like the disc boxes: the cursor moves through the box's buttons
        // instead of stopping at the box.
        ImGui::BeginChild("python", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY |
                              ImGuiChildFlags_NavFlattened);
        // Both branches must compile on every platform, since this function is not a template; the
        // constant only decides which one runs.
        if constexpr (kPythonDownloadable)
            draw_python_download(w, out);
        else
            draw_python_install_hint(out);
        // ImGui requires EndChild after every BeginChild, whatever BeginChild returned.
        ImGui::EndChild();
        if (ImGui::Button("Zurück")) out.push_back({WizardAction::Back});
        return;
    }
    // Findings arrive one by one while the check runs, so this early return keeps an incomplete
    // list off the page.
    if (w.tools_check) {
        ImGui::ProgressBar(animated(), ImVec2(-1.0f, 0.0f), "Werkzeuge werden geprüft...");
        return;
    }
    for (std::size_t i = 0; i < w.tool_events.size(); ++i) {
        // Each box uses the child name "tool" and may repeat button labels; the index keeps their
        // ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        draw_tool(w, w.tool_events[i], out);
        ImGui::PopID();
    }
    switch (tools_status(w)) {
        case ToolsStatus::NotStarted:
            ImGui::TextColored(kRed, "Die Werkzeugprüfung ließ sich nicht starten.");
            break;
        case ToolsStatus::CheckFailed:
            ImGui::TextColored(kRed, "Werkzeugprüfung fehlgeschlagen (Exit %d):", w.tools_exit);
            ImGui::TextWrapped("%s", w.tools_error.c_str());
            break;
        case ToolsStatus::AllThere:
            ImGui::TextColored(kGreen, "Alle Werkzeuge sind da.");
            break;
        // No verdict line in this state; the findings above, the folder rules and the buttons are
        // still drawn.
        case ToolsStatus::None:
            break;
    }
    draw_root_rules(w.root_check, true);
    if (ImGui::Button("Zurück")) out.push_back({WizardAction::Back});
    ImGui::SameLine();
    // Mirrors wizard_apply, which ignores RetryTools while the toolchain download runs.
    ImGui::BeginDisabled(w.toolchain_fetch != nullptr);
    if (ImGui::Button("Erneut prüfen")) out.push_back({WizardAction::RetryTools});
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Uses the same predicate as wizard_apply's Next, so the button and the action agree on when
    // the page may be left.
    ImGui::BeginDisabled(!tools_next_enabled(w));
    if (ImGui::Button("Weiter")) out.push_back({WizardAction::Next});
    ImGui::EndDisabled();
}

}  // namespace kvr
