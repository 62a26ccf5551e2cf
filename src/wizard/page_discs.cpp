// The disc page: one box per game, the BIOS, the build settings.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "browser/browser_draw.h"
#include "collection/utf8_text.h"
#include "wizard/page_style.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"

namespace kvr {

namespace {

// Both sizes are for scale 1 and are multiplied by the wizard's scale where they are used.
constexpr float kDiscBoxHeight = 112.0f;
constexpr float kSettingWidth = 200.0f;

ImVec4 status_colour(DiscStatus s) {
    switch (s) {
        case DiscStatus::Recognized: return kGreen;
        case DiscStatus::Checking:
        case DiscStatus::UnknownImage:
        case DiscStatus::Deferred: return kYellow;
        // Every status not named above is red, and so is one added later until it gets a case of
        // its own.
        default: return kRed;
    }
}

// On the line of the item before when `width` still fits there; a narrow
// window (or a long status) puts it on a line of its own.
void same_line_if_fits(float width) {
    // The room left can only be measured after moving onto the line; NewLine then takes the move
    // back. A text 180 wide with 150 left goes to the next line.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// The image's size and SHA-1 after an "Unbekanntes Image" verdict: a bar
// while it is hashed, then the lines beside the known dumps.
void draw_digest(Wizard& w, int i) {
    const DiscSlot& s = w.slots[static_cast<std::size_t>(i)];
    const DiscDigest& d = w.digests[static_cast<std::size_t>(i)];
    if (s.digest_text.empty()) {
        // The digest may still be hashing an image chosen earlier; its progress must not appear
        // under the new path.
        if (!d.running() || d.current() != s.path) return;
        // A total of 0 gives an empty bar instead of a division by zero.
        const float fraction =
            d.total() > 0 ? static_cast<float>(static_cast<double>(d.done()) / static_cast<double>(d.total())) : 0.0f;
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), "SHA-1 wird berechnet...");
        return;
    }
    // The grey is pushed by hand because TextDisabled does not wrap, and these lines may be wider
    // than the box.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    for (const std::string& line : s.digest_text) wrapped_text(line);
    ImGui::PopStyleColor();
}

// The index i selects the slot, the digest and the game alike. Picking and clearing go out as
// events, while the accept checkbox and the cursor's return are written to the wizard here.
void draw_disc(Wizard& w, int i, bool dialog_open, WizardEvents& out) {
    DiscSlot& s = w.slots[static_cast<std::size_t>(i)];
    const CollectionGame& game = kGames[static_cast<std::size_t>(i)];
    // Gives 1 for 0 and 0 for 1, so this holds for exactly two games; a third slot would index out
    // of range.
    const CollectionGame& other = kGames[static_cast<std::size_t>(1 - i)];
    ImGui::PushID(i);
    // At least the box's height, taller when a reason or a checksum is shown;
    // flattened, so that keyboard and gamepad navigation move through the
    // boxes' buttons instead of stopping at each box.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, kDiscBoxHeight * w.scale), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::BeginChild("disc", ImVec2(0.0f, 0.0f),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_NavFlattened);
    ImGui::Text("%s (%s)", game.title, game.serial);
    // The temporary string from utf8_display lives until the end of this statement, so its pointer
    // stays valid for the call.
    ImGui::TextUnformatted(s.path.empty() ? "(keine Disc)" : utf8_display(s.path).c_str());
    // Covers both ways of choosing an image, so no choice can collide with an open dialog or a
    // running scan. "Leeren" has its own condition below.
    ImGui::BeginDisabled(dialog_open || w.scan.running);
    if (ImGui::SmallButton("Datei wählen..."))
        out.push_back({browser_gamepad_in_use() ? WizardAction::Browse : WizardAction::PickDisc, i});
    // Back from the browser, the cursor stands where it set out from (a
    // gamepad has no other way to find its place again).
    if (w.browser_return == i && !dialog_open && !w.scan.running) {
        // FocusItem acts on the item drawn last, so this block must directly follow the button. It
        // waits until the button is enabled, and the reset makes it happen only once.
        ImGui::FocusItem();
        w.browser_return = kPickNone;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Im Launcher durchsuchen...")) out.push_back({WizardAction::Browse, i});
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(s.path.empty());
    if (ImGui::SmallButton("Leeren")) out.push_back({WizardAction::ClearDisc, i});
    ImGui::EndDisabled();
    // A precheck that stops the disc explains itself in red below; the status text is then left
    // empty so that the two do not compete.
    const std::string status = s.precheck_stops ? std::string() : disc_status_text(s.status, game, &other);
    if (!status.empty()) {
        same_line_if_fits(ImGui::CalcTextSize(status.c_str()).x);
        ImGui::TextColored(status_colour(s.status), "%s", status.c_str());
    }
    if (s.status == DiscStatus::UnknownImage) {
        // Adds up the checkbox before it is drawn: the square box, the gap and the label.
        same_line_if_fits(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                          ImGui::CalcTextSize("Trotzdem versuchen").x);
        ImGui::Checkbox("Trotzdem versuchen", &s.accept);
    }
    if (!s.precheck.empty()) wrapped_colored(s.precheck_stops ? kRed : kYellow, s.precheck);
    if (s.status == DiscStatus::CheckFailed && !s.message.empty() && !s.precheck_stops) wrapped_text(s.message);
    // The checksum helps only with an unknown image, so no other status shows it.
    if (s.status == DiscStatus::UnknownImage) draw_digest(w, i);
    ImGui::EndChild();
    ImGui::PopID();
}

// "Ordner durchsuchen...": the button, the scan's progress, what it found.
void draw_scan(Wizard& w, bool dialog_open, WizardEvents& out) {
    // The scan also needs a Python interpreter, unlike picking a single image.
    ImGui::BeginDisabled(dialog_open || w.scan.running || w.python.empty());
    if (ImGui::Button("Ordner durchsuchen..."))
        out.push_back({browser_gamepad_in_use() ? WizardAction::BrowseScanFolder : WizardAction::ScanFolder});
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("findet beide Discs in einem Ordner (bis zwei Ordner tief)");
    if (w.scan.running) {
        const std::string progress = disc_scan_progress_text(w.scan);
        ImGui::ProgressBar(disc_scan_fraction(w.scan), ImVec2(-1.0f, 0.0f), progress.c_str());
        if (ImGui::Button("Abbrechen##scan")) out.push_back({WizardAction::CancelScan});
    }
    if (!w.scan_error.empty()) wrapped_colored(kRed, w.scan_error);
    // The error above is shown in any case; old findings stay hidden while a new scan runs.
    if (w.scan.running || w.scan.findings.empty()) return;
    if (!w.scan.note.empty()) wrapped_colored(kYellow, w.scan.note);
    // ImGui takes the ID only from ### onwards, so the section stays open or closed when the count
    // changes, say from 3 to 12.
    const std::string header = "Ergebnis der Ordnersuche (" + std::to_string(w.scan.findings.size()) + " Abbilder)###scan";
    if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    for (const ScanFinding& f : w.scan.findings) {
        // Green marks an image that was taken over, grey one that was recognized but not taken,
        // yellow everything else.
        const ImVec4 colour = f.taken ? kGreen
                              : f.status == DiscStatus::Recognized ? ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled)
                                                                   : kYellow;
        wrapped_colored(colour, utf8_display(scan_finding_text(f)));
    }
}

void draw_bios(Wizard& w, bool dialog_open, WizardEvents& out) {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("BIOS (optional): %s", w.bios.empty() ? "OpenBIOS (mitgeliefert)" : w.bios.c_str());
    ImGui::SameLine();
    // Unlike the disc buttons, this one stays usable during a folder scan.
    ImGui::BeginDisabled(dialog_open);
    if (ImGui::SmallButton("BIOS wählen..."))
        out.push_back(browser_gamepad_in_use() ? WizardEvent{WizardAction::Browse, kPickBios}
                                               : WizardEvent{WizardAction::PickBios});
    ImGui::EndDisabled();
    if (!w.bios.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Ohne BIOS")) out.push_back({WizardAction::ClearBios});
    }
    if (!w.bios_message.empty()) wrapped_colored(kRed, w.bios_message);
}

void draw_settings(Wizard& w) {
    if (!ImGui::CollapsingHeader("Erweitert")) return;
    const char* types[] = {"Release", "Dev (zum Entwickeln)"};
    ImGui::SetNextItemWidth(kSettingWidth * w.scale);
    ImGui::Combo("Build-Typ", &w.build_type_index, types, 2);
    // At least 1, so that the slider's range never ends below its start.
    const int cores = SDL_GetNumLogicalCPUCores() < 1 ? 1 : SDL_GetNumLogicalCPUCores();
    // The slider works on a copy. The stored job count is converted for display and written back
    // only when the user moves the slider, so merely opening this section changes nothing.
    int value = jobs_slider_value(w.jobs, cores);
    ImGui::SetNextItemWidth(kSettingWidth * w.scale);
    if (ImGui::SliderInt("CPU-Kerne", &value, 1, cores, "%d")) w.jobs = jobs_from_slider(value, cores);
}

}  // namespace

// Only draws and collects events: "Zurück" and "Bauen" do not change the step here, the caller
// acts on what it finds in out.
void draw_discs_page(Wizard& w, ImFont* heading, WizardEvents& out) {
    page_header(heading, step_name(WizardStep::Discs), "Einrichtung", 3, 5);
    ImGui::TextWrapped("Wähle je Spiel dein Disc-Abbild. Ein leeres Feld heißt: dieses Spiel nicht bauen.");
    // Asked once, so that the discs, the scan and the BIOS row block their buttons alike within
    // one frame.
    const bool dialog_open = pick_open(w);
    for (int i = 0; i < static_cast<int>(w.slots.size()); ++i) draw_disc(w, i, dialog_open, out);
    draw_scan(w, dialog_open, out);
    draw_bios(w, dialog_open, out);
    draw_settings(w);
    draw_root_rules(w.root_check, false);
    // A build already requested waits here for the disc check; the line explains why the page has
    // not changed yet.
    if (w.pending_step == static_cast<int>(WizardStep::Build))
        ImGui::TextColored(kYellow, "Das Bauen beginnt, sobald die Disc-Prüfung fertig ist.");
    if (ImGui::Button("Zurück")) out.push_back({WizardAction::Back});
    ImGui::SameLine();
    ImGui::BeginDisabled(!build_enabled(w));
    if (ImGui::Button("Bauen")) out.push_back({WizardAction::Build});
    ImGui::EndDisabled();
}

}  // namespace kvr
