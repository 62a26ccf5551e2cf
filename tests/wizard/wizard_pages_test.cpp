// Every page of the wizard drawn in each of its states in a headless ImGui
// context: a missing End, a mismatched push or an assertion of the Debug
// build fails here, and the mouse is swept over each page so that two items
// with one identifier show up as ImGui's conflict. Also the build log's
// follow rule, in the real child region.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <functional>
#include <string>

#include "support/headless_ui.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_pages.h"

namespace kvr {
namespace {

class WizardPages : public testing::Test {
protected:
    test::HeadlessImGui imgui;
    Wizard w;

    WizardPages() { w.root = "/home/spieler/KVR"; }

    // Frames of the current page (no update: the state stays as the test set it).
    WizardEvents frame(const std::function<void()>& before = {}) {
        // The events are handed back but not applied, so drawing a page cannot change the wizard's
        // step or start anything.
        WizardEvents events;
        imgui.frame([&] {
            // Runs inside the frame and ahead of the page, which lets it make ImGui calls that
            // need a current window, such as OpenPopup.
            if (before) before();
            draw_wizard_page(w, nullptr, events);
        });
        return events;
    }

    // Draws the page, then moves the mouse over all of it; fails on an ID conflict.
    void sweep(const std::string& what, const std::function<void()>& before = {}) {
        // The preparation runs in this first frame only; a popup it opens stays open for the rest
        // of the sweep. The second frame lets sizes measured in the first one take effect.
        frame(before);
        frame();
        ImGuiIO& io = ImGui::GetIO();
        // The grid starts at 4, 4 and steps 28 pixels down and 36 across. Each point costs two
        // frames, so finer steps slow every sweep in this fixture.
        for (float y = 4; y < io.DisplaySize.y; y += 28) {
            for (float x = 4; x < io.DisplaySize.x; x += 36) {
                io.AddMousePosEvent(x, y);
                // ImGui carries hover over from one frame to the next, so the pointer rests for
                // two frames before the conflict ID is read.
                frame();
                frame();
                // ASSERT_EQ returns from sweep but not from the calling test, so the later states
                // are still drawn; the text in what tells which state failed.
                ASSERT_EQ(ImGui::GetCurrentContext()->DebugDrawIdConflictsId, 0u)
                    << what << ": two items with one ID at " << x << "," << y;
            }
        }
        // Takes the pointer off the display, so the next state does not start with an item
        // hovered.
        io.AddMousePosEvent(-1, -1);
    }

    // A process object for the pages' "runs" checks; never started.
    static std::unique_ptr<SetupProcess> running() { return std::make_unique<SetupProcess>(); }

    // Hint, size and checksum are the same for each tool; the callers vary what the page has to
    // tell apart: blocking or not, and with or without a URL.
    static SetupEvent missing(const char* id, const char* name, bool blocking, const char* url = "") {
        SetupEvent e;
        e.kind = EventKind::missing;
        e.id = id;
        e.name = name;
        e.blocking = blocking;
        e.hint = "sudo apt install gcc";
        e.url = url;
        e.size = 123456789;
        // 64 characters is the length of a SHA-256 in hex, so the line gets its real width.
        e.sha256 = std::string(64, 'a');
        return e;
    }
};

TEST_F(WizardPages, Welcome) {
    w.step = WizardStep::Welcome;
    // The constructor has set a root; clearing it gives the page its state without a project.
    w.root.clear();
    sweep("no project folder");
    w.root = "/home/spieler/KVR";
    sweep("plain");
    w.migrate_message = "3 Dateien übernommen.";
    // A target other than kPickNone is what marks a dialog as open; no real dialog is shown.
    w.pick_target = kPickMigration;
    sweep("dialog open");
    w.pick_target = kPickNone;
    open_wizard_browser(w, kPickMigration);
    sweep("browser for the old installation");
    // A fresh state closes the browser, so the next sweep reaches the page itself.
    w.browser = BrowserState{};
    // 4000 letters without a break test a line far wider than the popup.
    w.licence_text = "==== x ====\n\n" + std::string(4000, 'l') + "\n";
    sweep("licences", [] { ImGui::OpenPopup(kLicencesPopup); });
}

TEST_F(WizardPages, ToolsWithoutPython) {
    w.step = WizardStep::Tools;
    sweep("no python");
    // Decided at compile time: where it is false, the test ends after the state without Python.
    if constexpr (kPythonDownloadable) {
        // A download that runs until it is cancelled.
        w.python_fetch.job = [](const std::string&, const DownloadProgress& progress, std::string&) {
            while (progress(5000, 10927990)) SDL_Delay(1);
            return false;
        };
        // The job loops until it is cancelled, so the sweep sees a running download at 5000 of
        // 10927990 bytes however long it takes.
        w.python_fetch.start(w.root);
        sweep("python download runs");
        w.python_fetch.cancel();
        while (!w.python_fetch.poll()) SDL_Delay(1);
        sweep("python download cancelled");
    }
}

TEST_F(WizardPages, ToolsDuringAndAfterTheCheck) {
    w.step = WizardStep::Tools;
    w.python = {"python3"};
    w.tools_check = running();
    sweep("check runs");
    // No process and tools_done still false: that pair is how the page knows a check that could
    // not start.
    w.tools_check.reset();
    sweep("check could not start");
    w.tools_done = true;
    w.tools_exit = 4;
    w.tools_error = "keine Ausgabe";
    sweep("check failed");
    w.tools_error.clear();
    // With the error text cleared, exit 2 stands for a finished check that found tools missing,
    // unlike the exit 4 above.
    w.tools_exit = 2;
    // The four entries pair blocking and optional tools with and without a URL, the first one
    // being a local file.
    w.tool_events = {missing("toolchain", "Werkzeugpaket", true, "file:///t.zip"), missing("cc", "C-Compiler", true),
                     missing("cmake", "CMake", false, "https://dl.example.org/cmake.zip"),
                     missing("ninja", "Ninja", false)};
    w.fetch_error = "Download fehlgeschlagen (Exit 5)";
    // The leading false is the writable flag, which fails when false; the three flags after it
    // fail when true.
    w.root_check = RootCheck{false, true, true, true, 5'000'000'000, 1'000'000};
    sweep("missing tools, every folder rule failed");
    w.fetch_error.clear();
    w.toolchain_fetch = running();
    // The pairs give the bar its three forms: 10 of 100 is a quarter-style fraction, 100 of 100
    // means unpacking, and 10 of 0 is a download of unknown size.
    for (auto [done, total] : {std::pair<std::int64_t, std::int64_t>{10, 100}, {100, 100}, {10, 0}})
        sweep("toolchain download " + std::to_string(done) + "/" + std::to_string(total), [&, d = done, t = total] {
            // Set in the first frame and kept for the rest of the sweep, since no update runs. The
            // values come in as d and t because C++17 lambdas cannot capture structured bindings.
            w.fetch_done = d;
            w.fetch_total = t;
        });
    w.toolchain_fetch.reset();
    w.tool_events = {missing("cmake", "CMake", false)};
    w.tools_exit = 0;
    w.root_check = RootCheck{};
    w.root_check.writable = true;
    sweep("only hints");
}

TEST_F(WizardPages, DiscsInEveryStatus) {
    w.step = WizardStep::Discs;
    w.python = {"python3"};
    w.root_check.writable = true;
    sweep("empty slots");
    using S = DiscStatus;
    // DiscStatus::None is left out here because the sweep of empty slots has covered it.
    const S all[] = {S::Checking, S::Recognized, S::UnknownImage, S::WrongGame, S::NotFound, S::Deferred, S::CheckFailed};
    for (S a : all) {
        w.slots[0].status = a;
        w.slots[0].path = "/discs/kvr1996.cue";
        w.slots[0].message = a == S::CheckFailed ? "Exit 2" : "";
        w.slots[1].status = a;  // both slots alike: repeated labels need their scopes
        w.slots[1].path = "/discs/kvr2000.iso";
        sweep("status " + std::to_string(static_cast<int>(a)));
    }
    w.bios = "/bios/scph1001.bin";
    w.bios_message = "BIOS-Datei nicht gefunden: /x";
    w.pick_target = 0;
    // Stored as a number: the step the wizard is to go on to, here Build while the Discs page is
    // still shown.
    w.pending_step = static_cast<int>(WizardStep::Build);
    w.root_check.low_space = true;
    w.root_check.need_bytes = 2'000'000'000;
    // The collapsed "Erweitert" part is opened by writing 1 under its ID into the window's state
    // storage, as a click would; otherwise the fields inside would not be drawn.
    sweep("dialog open, BIOS, pending build, low space",
          [] { ImGui::GetStateStorage()->SetInt(ImGui::GetID("Erweitert"), 1); });
    w.pick_target = kPickNone;
    // 0 and 1 are the slots themselves; the other two targets are constants of their own.
    for (int target : {0, 1, kPickBios, kPickScanFolder}) {
        open_wizard_browser(w, target);
        sweep("browser for " + std::to_string(target));
        w.browser = BrowserState{};
    }
}

TEST_F(WizardPages, BuildRunningFailedCancelledWithLog) {
    w.step = WizardStep::Build;
    // One recognized disc and one unknown but accepted image: both games count as to be built, so
    // the page has two bars to draw.
    w.slots[0].status = DiscStatus::Recognized;
    w.slots[1].status = DiscStatus::UnknownImage;
    w.slots[1].accept = true;
    w.build = running();
    w.progress[0] = {"build", 3, 12};
    // An empty phase is a game whose turn has not come; its bar reads "Wartet".
    w.progress[1] = {"", 0, 0};
    sweep("running");
    w.build_cancelled = true;
    sweep("cancel requested");
    w.build.reset();
    w.build_finished = true;
    // The exit code comes with build_cancelled still true, so the page has to show a cancelled
    // build here and not a failed one.
    w.build_exit = 130;
    sweep("cancelled");
    w.build_cancelled = false;
    w.build_exit = 1;
    w.build_error = "Compiler abgestürzt";
    w.show_details = true;
    for (int i = 0; i < 600; ++i) push_log(w, "Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 30, '-'));
    sweep("failed, with details");
}

TEST_F(WizardPages, DiscBoxReasonsChecksumsAndTheFolderScan) {
    w.step = WizardStep::Discs;
    w.python = {"python3"};
    w.slots[0].path = "/discs/Kalvaro (Europe).zip";
    w.slots[0].status = DiscStatus::CheckFailed;
    // This reason stops the disc from being checked, whereas the one in the second slot is a mere
    // remark beside a status.
    w.slots[0].precheck_stops = true;
    w.slots[0].precheck = "Das ist ein gepacktes Archiv (ZIP). Bitte erst entpacken und die .cue oder .iso wählen.";
    // The byte FC alone is no valid UTF-8 sequence. The hex escape ends before the n, as n is no
    // hex digit.
    w.slots[1].path = "/discs/Gr\xFCn.iso";  // not UTF-8: shown with a replacement character
    w.slots[1].status = DiscStatus::UnknownImage;
    w.slots[1].precheck = "Neben kvr2000.bin liegt kvr2000.cue; genommen wird die .cue-Datei.";
    w.slots[1].digest_text = {"Dieses Abbild: 2.252.800 Bytes · SHA-1 " + std::string(40, 'a'),
                              "Erwartet (Kalvaro 2 (Europe) [demo, iso]): 2.457.600 Bytes · SHA-1 " + std::string(40, 'b')};
    sweep("reasons and checksums");

    // A scan under way, then its findings.
    w.scan.running = true;
    w.scan.findings = {{"/discs/a.iso", DiscStatus::None, "", false, ""}, {"/discs/b.iso", DiscStatus::None, "", false, ""}};
    w.scan.pass = 1;
    sweep("scan running");
    w.scan.running = false;
    // Equal to the number of findings, so none is left to check.
    w.scan.next = 2;
    w.scan.findings[0] = {"/discs/a.iso", DiscStatus::Recognized, "kvr1996", true, "Kalvaro (SLES-04417) erkannt"};
    w.scan.findings[1] = {"/discs/b.iso", DiscStatus::UnknownImage, "", false, "Unbekanntes Image: Prüfsumme passt nicht"};
    w.scan.note = "Mehr als 100 Abbilder: geprüft werden nur die ersten 100. Bitte einen engeren Ordner wählen.";
    w.scan_error = "Ordner lässt sich nicht lesen: /weg (No such file or directory)";
    sweep("scan results");
    w.scan = DiscScan{};
}

TEST_F(WizardPages, BuildFailureWithTheSupportReport) {
    w.step = WizardStep::Build;
    w.slots[0].status = DiscStatus::Recognized;
    w.build_finished = true;
    w.build_exit = 2;
    w.build_error = "Compiler abgestürzt";
    sweep("failed: the report button");
    // Filled contents without a path are the state before saving; 3000 characters in one line test
    // the width of the preview.
    w.report = {{"setup.log", std::string(3000, 'x')}, {"system.txt", "OS"}};
    sweep("contents shown before saving");
    w.report_error = "Datei lässt sich nicht schreiben: /x";
    sweep("saving failed");
    // Contents and error have to go, so that the saved path alone decides what is drawn.
    w.report.clear();
    w.report_error.clear();
    w.report_path = "/home/spieler/KVR/play/reports/kvr-report-2026-12-18-120000.zip";
    sweep("saved, with Ordner öffnen");
}

TEST_F(WizardPages, Done) {
    w.step = WizardStep::Done;
    sweep("done");
    w.shortcut_message = "Verknüpfung angelegt.";
    sweep("shortcut made");
}

// The log view in its child region: at its end it follows new lines, scrolled
// up it stays where the user put it.
TEST_F(WizardPages, LogFollowsNewLinesUnlessScrolledUp) {
    w.step = WizardStep::Build;
    w.slots[0].status = DiscStatus::Recognized;
    w.build = running();
    w.show_details = true;
    // Finds the log by its name, which ImGui builds for a child window from the parent's name, a
    // slash and the child's own name with an ID. The flag check leaves out top-level windows.
    auto log_window = [] {
        for (ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
            if ((win->Flags & ImGuiWindowFlags_ChildWindow) && std::string(win->Name).find("/log_") != std::string::npos)
                return win;
        // The cast gives both returns one type, which a lambda without a declared return type
        // needs.
        return static_cast<ImGuiWindow*>(nullptr);
    };
    for (int i = 0; i < 100; ++i) push_log(w, "Zeile " + std::to_string(i));
    // Content height is known one frame late and a scroll request is applied later still, so a
    // single frame would be too few.
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* log = log_window();
    ASSERT_NE(log, nullptr);
    // Without something to scroll both values would be 0 and the following checks would pass for
    // nothing.
    ASSERT_GT(log->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y);

    push_log(w, "neu");
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FLOAT_EQ(log->Scroll.y, log->ScrollMax.y) << "at the end: follows";

    const float up = log->ScrollMax.y / 2;
    // This sets a target that the window takes up in its next frame, so a frame has to run before
    // new lines arrive. Half the range is far outside the few pixels that count as the end.
    ImGui::SetScrollY(log, up);
    frame();
    for (int i = 0; i < 20; ++i) push_log(w, "mehr " + std::to_string(i));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FLOAT_EQ(log->Scroll.y, up) << "scrolled up: stays";
    EXPECT_LT(log->Scroll.y, log->ScrollMax.y);
}

}  // namespace
}  // namespace kvr
