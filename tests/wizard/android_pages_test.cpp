// The Android wizard's pages: their rules as plain functions, and a headless
// ImGui run that draws every page in each of its states, reading back the
// texts each frame showed. Running processes are real children (the fake
// script helper, hanging) so the pages see exactly what a busy slot is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "wizard/android_harness.h"
#include "wizard/android_page_rules.h"

namespace kvr {
namespace {

using namespace android_flow;
using test::DrawnPage;

// Builds the event a check reports for an absent item. Name and hint are derived from the id, so a
// page test can tell from the drawn text which item a line belongs to. Size and url stay 0 and
// empty unless a case is about them.
SetupEvent missing(const std::string& id, std::int64_t size = 0, const std::string& url = {}) {
    SetupEvent e;
    e.kind = EventKind::missing;
    e.event = "missing";
    e.id = id;
    e.name = "Name von " + id;
    e.hint = "Hinweis zu " + id;
    e.blocking = true;
    e.size = size;
    e.url = url;
    return e;
}

// The event string "device" marks this event, since its kind is set to unknown. A state of
// "device" is a phone ready for use; other states such as "unauthorized" bring a hint along.
SetupEvent device(const std::string& serial, const std::string& state, const std::string& hint = {}) {
    SetupEvent e;
    e.event = "device";
    e.kind = EventKind::unknown;
    e.serial = serial;
    e.state = state;
    e.hint = hint;
    return e;
}

// A run that stays busy until the test ends.
std::unique_ptr<SetupProcess> busy() {
    // The caller puts the returned process into one of the wizard's slots, which then owns it. A
    // failed start is reported to the test but does not end it, so the pointer is never null.
    auto p = std::make_unique<SetupProcess>();
    EXPECT_TRUE(p->start({KVR_FAKE_SCRIPT, "--hang"}, "", "", false)) << p->error;
    return p;
}

// The disc path is only text and no such file is created. Whether a game counts as having its disc
// comes from has_disc alone, so the two can be set independently.
AndroidGame game(const std::string& id, bool has_disc, const std::string& phase = {}, int done = 0, int total = 0) {
    AndroidGame g;
    g.id = id;
    g.title = id == "kvr1996" ? "Kalvaro" : "Kalvaro 2";
    g.disc = "/discs/" + id + ".iso";
    g.has_disc = has_disc;
    g.phase = phase;
    g.done = done;
    g.total = total;
    return g;
}

// Draws pages from state that a test sets by hand. No frame update runs between draws, so a slot,
// error or flag stays as set until the test changes it. Members are destroyed in reverse order:
// the wizard with its child processes goes first, then ImGui, then the folder.
class AndroidPages : public testing::Test {
protected:
    // The starting point is the Tools page after a finished check with exit code 0, so a test only
    // sets what differs from "everything is there".
    void SetUp() override {
        w.root = dir.path();
        w.step = AndroidStep::Tools;
        w.check_done = true;
        w.check_exit = 0;
    }
    // The logging draw has to run inside the frame body, because ImGui captures text only while a
    // frame is open. The page is copied out by reference so it outlives the frame.
    DrawnPage draw() {
        DrawnPage page;
        ui.frame([&] { page = test::draw_logged(w); });
        return page;
    }
    // Writes to the place where the Phone page looks when the wizard has no APK path of its own.
    // Two bytes are enough, as the tests here only need the file to be present.
    void make_apk() { test::write_file(dir / "play/android/KVR-Collection.apk", "PK"); }

    test::TempDir dir;
    test::HeadlessImGui ui;
    AndroidWizard w;
};

TEST(AndroidPageRules, DownloadLabel) {
    struct Case {
        const char* what;
        std::vector<SetupEvent> missing;
        std::string label;
    };
    // A megabyte is 1,000,000 bytes here, rounded to the nearest whole one. In the fourth case
    // 400000 + 981 + 200000 = 600981 bytes gives 1 MB; in the last, 981 + 611 = 1592 gives 0 MB,
    // which is still shown because sizes are known. Only a sum of zero drops the brackets.
    const Case cases[] = {
        {"just below half a megabyte more", {missing("sdl3-source", 1499999)}, "Herunterladen (1 MB)"},
        {"half a megabyte rounds up", {missing("sdl3-source", 1500000)}, "Herunterladen (2 MB)"},
        {"no sizes", {missing("android-sdk"), missing("sdl3-source")}, "Herunterladen"},
        {"every item counts, the licence too",
         {missing("android-license", 400000), missing("android-sdk", 981), missing("jdk", 200000)},
         "Lizenz annehmen und herunterladen (1 MB)"},
        {"tiny packages", {missing("android-license"), missing("android-sdk", 981), missing("sdl3-source", 611)},
         "Lizenz annehmen und herunterladen (0 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AndroidWizard w;
        w.missing = c.missing;
        EXPECT_EQ(download_label(w), c.label);
    }
}

TEST(AndroidPageRules, DownloadButtonAndRow) {
    AndroidWizard w;
    // The licence blocks the button until its SHA-1 is known, because accepting it means accepting
    // that exact text. The button is offered before that, but disabled.
    w.missing = {missing("android-license"), missing("android-sdk")};
    EXPECT_TRUE(download_offered(w));
    EXPECT_FALSE(download_enabled(w)) << "licence missing and its SHA-1 unknown";
    w.license_sha1 = "abc";
    EXPECT_TRUE(download_enabled(w));
    w.missing = {missing("android-license")};
    EXPECT_FALSE(download_offered(w)) << "only the licence: no download button";
    w.missing = {missing("sdl3-source")};
    // A queued command without any running process already counts as a download, so the button
    // cannot reappear between two fetches.
    w.fetch_queue.push_back({"fetch", "sdl3"});
    EXPECT_FALSE(download_offered(w)) << "the progress shows instead";
    EXPECT_TRUE(downloads_running(w));

    w.fetch_queue.clear();
    w.check_exit = 0;
    EXPECT_TRUE(tools_row_enabled(w));
    // The missing list still holds sdl3-source at this point. Going on depends on the exit code of
    // the check, not on that list.
    EXPECT_TRUE(tools_next_enabled(w));
    w.check_exit = 2;
    EXPECT_FALSE(tools_next_enabled(w));
    w.check_exit = 0;
    // Loading the licence text locks the whole button row, even though the last check succeeded.
    w.license_proc = busy();
    EXPECT_FALSE(tools_row_enabled(w));
    EXPECT_FALSE(tools_next_enabled(w));
}

TEST(AndroidPageRules, FetchProgressText) {
    AndroidWizard w;
    // Before the first progress event the label falls back to "Start", and a total of 0 gives the
    // fraction 0 instead of a division by zero.
    EXPECT_EQ(fetch_text(w), "Start: 0 / 0 MB");
    EXPECT_EQ(fetch_fraction(w), 0.0f);
    w.fetch_label = "android-sdk";
    // 700000 bytes round up to 1 MB in the text, while the fraction stays 0 as long as the total
    // is unknown. With the total of 2800000 set below it becomes 700000 / 2800000 = 0.25.
    w.fetch_done = 700000;  // a progress event without "total"
    EXPECT_EQ(fetch_text(w), "android-sdk: 1 / 0 MB");
    EXPECT_EQ(fetch_fraction(w), 0.0f);
    w.fetch_total = 2800000;
    EXPECT_FLOAT_EQ(fetch_fraction(w), 0.25f);
    w.fetch_label = std::string(200, 'x');
    // 95 characters plus the terminating zero fill the buffer.
    EXPECT_EQ(fetch_text(w).size(), 95u) << "cut to the bar's 96-byte buffer";
}

TEST(AndroidPageRules, LicenceBoxHeight) {
    // Scale 2: never below 200 pixels, however little room is left.
    EXPECT_FLOAT_EQ(license_box_height(50.0f, 40.0f, 12.0f, 2.0f), 200.0f);
    EXPECT_FLOAT_EQ(license_box_height(-30.0f, 40.0f, 12.0f, 2.0f), 200.0f);
    // Two rows of 40 and one gap of 12 are kept free below the box: 2 * 40 + 12 = 92, which leaves
    // 408.
    EXPECT_FLOAT_EQ(license_box_height(500.0f, 40.0f, 12.0f, 2.0f), 500.0f - 92.0f);
    EXPECT_FLOAT_EQ(license_box_height(150.0f, 20.0f, 6.0f, 1.0f), 104.0f);
    EXPECT_FLOAT_EQ(license_box_height(120.0f, 20.0f, 6.0f, 1.0f), 100.0f);
}

TEST(AndroidPageRules, BuildBars) {
    struct Case {
        const char* what;
        AndroidGame g;
        bool running;
        std::string text;
        float fraction;
        bool indeterminate;
    };
    // A bar is indeterminate only while the build runs and its phase has no measurable progress. A
    // known total gives a fraction (3 / 12 = 0.25), and a stopped build keeps its phase text but
    // no longer animates. A phase without a text of its own is shown under its raw name.
    const Case cases[] = {
        {"waiting", game("kvr1996", true), true, "Wartet", 0.0f, false},
        {"compiling with a total", game("kvr1996", true, "build", 3, 12), true, "Kompilieren 3/12", 0.25f, false},
        {"compiling, total unknown", game("kvr1996", true, "build", 3, 0), true, "Kompilieren", 0.0f, true},
        {"packing", game("kvr1996", true, "android"), true, "APK wird gepackt", 0.0f, true},
        {"prepared", game("kvr1996", true, "configure"), true, "Build wird vorbereitet", 0.0f, true},
        {"generated code", game("kvr1996", true, "generate"), true, "Code wird aus der Disc erzeugt", 0.0f, true},
        {"done", game("kvr1996", true, "done"), false, "Fertig", 1.0f, false},
        {"a phase of its own", game("kvr1996", true, "signieren"), true, "signieren", 0.0f, true},
        {"stopped in a phase", game("kvr1996", true, "android"), false, "APK wird gepackt", 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BuildBar bar = build_bar(c.g, c.running);
        EXPECT_EQ(bar.text, c.text);
        EXPECT_FLOAT_EQ(bar.fraction, c.fraction);
        EXPECT_EQ(bar.indeterminate, c.indeterminate);
    }
    // A phase name of any length is cut to 95 characters, like the download text.
    EXPECT_EQ(build_bar(game("kvr1996", true, std::string(300, 'p')), true).text.size(), 95u);
}

TEST(AndroidPageRules, BuildPageRules) {
    test::TempDir dir;
    AndroidWizard w;
    w.root = dir.path();
    // Without a disc a game is not built, so it must not add to the space estimate either. Only
    // the second game gets its disc below.
    w.games = {game("kvr1996", false), game("kvr2000", false)};
    EXPECT_FALSE(any_disc(w));
    w.games[1].has_disc = true;
    EXPECT_TRUE(any_disc(w));
    w.free_bytes = 1500000000;  // 300 MB base + 1150 MB for the second game
    EXPECT_EQ(space_text(w), "Platzbedarf etwa 1.4 GB, frei 1.5 GB");
    EXPECT_FALSE(space_short(w));
    // The need is 300 MB + 1150 MB = 1450000000 bytes, so one byte less than that is already too
    // little.
    w.free_bytes = 1449999999;
    EXPECT_TRUE(space_short(w));

    w.build_finished = true;
    // Exit code 3 stands for a disc that does not match the known checksum. Only this code offers
    // the retry, and not once the check is already being skipped, since trying again would change
    // nothing.
    w.build_exit = 3;
    EXPECT_TRUE(offer_hash_retry(w));
    w.skip_hash_check = true;
    EXPECT_FALSE(offer_hash_retry(w));
    w.skip_hash_check = false;
    w.build_exit = 1;
    EXPECT_FALSE(offer_hash_retry(w));
    EXPECT_EQ(build_log_text(w), "Log: " + dir.path() + "/play/android/build.log");

    // The log keeps following its end when the view is within a few pixels of it: 4 away still
    // follows, 5 away does not. Someone who scrolled up is therefore not pulled back down.
    EXPECT_TRUE(log_follows(96.0f, 100.0f));
    EXPECT_FALSE(log_follows(95.0f, 100.0f));
}

TEST_F(AndroidPages, ToolsWhileChecking) {
    w.check_proc = busy();
    w.check_done = false;
    // Stands for the result of an earlier check. While a new one runs, this list is out of date
    // and must stay hidden.
    w.missing = {missing("sdl3-source", 1)};
    const DrawnPage p = draw();
    EXPECT_TRUE(p.shows("Android-Werkzeuge"));
    EXPECT_TRUE(p.shows("Android · Schritt 1 von 3"));
    EXPECT_TRUE(p.shows("Werkzeuge werden geprüft..."));
    EXPECT_FALSE(p.shows("Fehlt:"));
    EXPECT_FALSE(p.shows("Weiter"));
    EXPECT_FALSE(p.leave);
}

TEST_F(AndroidPages, ToolsStates) {
    // Each case changes a freshly reset wizard through its function, then names texts that must
    // appear and texts that must not. The comparison is a case-sensitive search in the page's
    // whole text.
    struct Case {
        const char* what;
        std::function<void(AndroidWizard&)> set;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {"all there", [](AndroidWizard&) {}, {"Zurück", "Erneut prüfen", "Weiter"},
         {"Fehlt:", "Lizenz", "Herunterladen", "Android-SDK gefunden"}},
        {"check failed", [](AndroidWizard& w) { w.check_error = "kaputt"; w.check_exit = 4; },
         {"Prüfung fehlgeschlagen: kaputt"}, {}},
        {"an SDK of the machine",
         [](AndroidWizard& w) { w.sdk_path = "/opt/sdk"; w.sdk_private = false; },
         {"Android-SDK gefunden: /opt/sdk"}, {}},
        {"the project's own SDK", [](AndroidWizard& w) { w.sdk_path = w.root + "/.tools/android"; },
         {}, {"Android-SDK gefunden"}},
        {"missing items",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("jdk", 0, "https://jdk.example/x"), missing("sdl3-source", 611, "file:///s.zip")};
         },
         {"Fehlt: Name von jdk", "Hinweis zu jdk", "Kopieren", "Fehlt: Name von sdl3-source",
          "Quelle: file:///s.zip", "Herunterladen (0 MB)"},
         {"Quelle: https://jdk.example/x", "Lizenz annehmen"}},
        {"licence loading",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             // The missing licence gets its own box rather than a "Fehlt:" line, and it changes
             // the wording of the download button.
             w.missing = {missing("android-license"), missing("android-sdk", 981)};
             w.license_proc = busy();
         },
         {"Android-SDK-Lizenz (Google). Bitte lesen; die Pakete werden erst nach der Annahme geladen:",
          "Lizenztext wird geladen...", "Lizenz annehmen und herunterladen (0 MB)"},
         {"Fehlt: Name von android-license"}},
        {"licence text",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("android-license"), missing("android-sdk", 981)};
             // The percent signs check that the text is drawn as it is. Passed as a format string,
             // %s and %n would read or write through arguments that do not exist.
             w.license_text = "Lizenz mit 100 %s und %n darin";
             w.license_sha1 = "abc";
         },
         {"Lizenz mit 100 %s und %n darin", "Lizenz annehmen und herunterladen"}, {"Lizenztext wird geladen"}},
        {"licence failed",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("android-license")};
             w.license_error = "Lizenz nicht lesbar";
         },
         {"Lizenz nicht lesbar"}, {"Herunterladen"}},
        {"downloading",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("sdl3-source", 611)};
             // The running fetch replaces the download button with the progress bar and
             // "Abbrechen".
             w.fetch_proc = busy();
         },
         {"Start: 0 / 0 MB", "Abbrechen"}, {"Herunterladen"}},
        {"cancelled",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("sdl3-source", 611)};
             w.fetch_cancelled = true;
         },
         {"Abgebrochen.", "Herunterladen (0 MB)"}, {}},
        {"download failed",
         [](AndroidWizard& w) {
             w.check_exit = 2;
             w.missing = {missing("android-sdk", 981)};
             w.fetch_error = "Download fehlgeschlagen (Exit 5)";
         },
         {"Download fehlgeschlagen (Exit 5)", "Herunterladen"}, {"Abgebrochen."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the wizard also drops the process a previous case left in a slot, so no case
        // starts out busy. The values from SetUp are lost with it and are set again below; the
        // step is left at its default, which must be the Tools page.
        w = AndroidWizard{};
        w.root = dir.path();
        w.check_done = true;
        w.check_exit = 0;
        c.set(w);
        const DrawnPage p = draw();
        // The drawn text is added to the message, so a failure shows what the page really
        // contained.
        for (const auto& s : c.shown) EXPECT_TRUE(p.shows(s)) << s << "\n" << p.text;
        for (const auto& s : c.hidden) EXPECT_FALSE(p.shows(s)) << s << "\n" << p.text;
        EXPECT_FALSE(p.leave);
    }
}

TEST_F(AndroidPages, LicenceBoxKeepsItsLeastHeightAtScaleTwo) {
    w.scale = 2.0f;
    w.check_exit = 2;
    w.license_text = "Lizenz";
    w.missing = {missing("android-license")};
    // The licence entry was added first, so it stays at index 0, which the resize further down
    // relies on.
    for (int i = 0; i < 12; ++i) w.missing.push_back(missing("item" + std::to_string(i)));  // little room left
    // Boxes that follow their content take their height from the frame before.
    for (int frame = 0; frame < 3; ++frame) draw();
    // ImGui names a child window after its parent, a slash, its own name and an id, so the box is
    // found by the middle part. Without a match the result is -1, which fails the height checks
    // instead of passing unnoticed.
    auto box_height = [] {
        for (ImGuiWindow* win : GImGui->Windows)
            if (std::string(win->Name).find("/license_") != std::string::npos) return win->Size.y;
        return -1.0f;
    };
    // The least height of 100 is doubled by the scale.
    EXPECT_FLOAT_EQ(box_height(), 200.0f);
    w.missing.resize(1);  // room again: the box takes it, less the two button rows
    draw();
    EXPECT_GT(box_height(), 300.0f);
}

// One wizard goes through the states in turn, from waiting to running, failed and cancelled.
// Fields set in an earlier stage stay in force later, so the order of the blocks matters.
TEST_F(AndroidPages, BuildStates) {
    w.step = AndroidStep::Build;
    w.games = {game("kvr1996", true), game("kvr2000", false)};
    DrawnPage p = draw();
    EXPECT_TRUE(p.shows("APK bauen"));
    EXPECT_TRUE(p.shows("Android · Schritt 2 von 3"));
    EXPECT_TRUE(p.shows("gebaut für Handys mit 64-Bit-ARM (arm64-v8a)"));
    EXPECT_TRUE(p.shows("Platzbedarf etwa "));
    EXPECT_TRUE(p.shows("Kalvaro 2"));
    EXPECT_TRUE(p.shows("Disc fehlt (/discs/kvr2000.iso), wird nicht gebaut"));
    EXPECT_TRUE(p.shows("Wartet"));
    // The search is case-sensitive, so the heading "APK bauen" cannot satisfy this; the button
    // itself has to be there.
    EXPECT_TRUE(p.shows("Bauen"));
    EXPECT_FALSE(p.shows("Erneut bauen"));
    EXPECT_TRUE(p.shows("Details anzeigen"));

    // The process only makes the page count as running. Phase and counters are set by hand because
    // no update reads the child's output here.
    w.build_proc = busy();
    w.games[0].phase = "build";
    w.games[0].done = 4;
    w.games[0].total = 8;
    w.show_details = true;
    // As with the licence text, a log line with %d must come out unchanged.
    w.log = {"== kvr1996: build", "Zeile mit %d"};
    p = draw();
    EXPECT_TRUE(p.shows("Kompilieren 4/8"));
    EXPECT_TRUE(p.shows("Abbrechen"));
    EXPECT_FALSE(p.shows("Zurück"));
    EXPECT_TRUE(p.shows("Zeile mit %d"));
    // The slot must be empty before the finished state is set, or the page would still show a
    // running build.
    w.build_proc.reset();

    w.build_finished = true;
    w.build_exit = 3;
    w.build_error = "Disc passt nicht";
    p = draw();
    EXPECT_TRUE(p.shows("Das Bauen ist fehlgeschlagen."));
    EXPECT_TRUE(p.shows("Disc passt nicht"));
    EXPECT_TRUE(p.shows("Die Disc passt nicht zur bekannten Prüfsumme (eigener Dump?)."));
    EXPECT_TRUE(p.shows("Trotzdem versuchen"));
    EXPECT_TRUE(p.shows("Log: " + dir.path() + "/play/android/build.log"));
    EXPECT_TRUE(p.shows("Erneut bauen"));

    w.skip_hash_check = true;
    p = draw();
    EXPECT_FALSE(p.shows("Trotzdem versuchen"));
    EXPECT_TRUE(p.shows("Log: "));

    // Finished and a non-zero exit code still hold here, yet the cancellation takes precedence:
    // the user's own stop is not shown as a failure.
    w.build_cancelled = true;
    w.build_exit = 130;
    p = draw();
    EXPECT_TRUE(p.shows("Abgebrochen."));
    EXPECT_FALSE(p.shows("Das Bauen ist fehlgeschlagen."));

    // No game with a disc: no space line.
    w.games = {game("kvr2000", false)};
    p = draw();
    EXPECT_FALSE(p.shows("Platzbedarf"));
    EXPECT_FALSE(p.leave);
}

TEST_F(AndroidPages, PhoneWithoutAnApk) {
    w.step = AndroidStep::Phone;
    // A ready phone is set on purpose, to show that the device part stays hidden as long as there
    // is no APK to install.
    w.device_events = {device("R58", "device")};
    const DrawnPage p = draw();
    EXPECT_TRUE(p.shows("Aufs Handy"));
    EXPECT_TRUE(p.shows("Android · Schritt 3 von 3"));
    EXPECT_TRUE(p.shows("Noch keine APK gebaut."));
    EXPECT_TRUE(p.shows("Zurück"));
    for (const char* hidden : {"APK fertig", "Geräte suchen", "Gerät R58", "Zur Startseite", "Ordner öffnen"})
        EXPECT_FALSE(p.shows(hidden)) << hidden;
    // An APK path the build reported counts, not the default one.
    make_apk();
    // This file is never created. A path that is set decides alone, so the existing APK in the
    // default place does not count until the path is cleared.
    w.apk_path = dir / "anderswo.apk";
    EXPECT_TRUE(draw().shows("Noch keine APK gebaut."));
    w.apk_path.clear();
    EXPECT_FALSE(draw().shows("Noch keine APK gebaut."));
}

TEST_F(AndroidPages, PhoneStates) {
    w.step = AndroidStep::Phone;
    make_apk();
    DrawnPage p = draw();
    EXPECT_TRUE(p.shows("APK fertig: " + dir.path() + "/play/android/KVR-Collection.apk"));
    EXPECT_TRUE(p.shows("Ordner öffnen"));
    EXPECT_TRUE(p.shows("So kommt sie aufs Handy: Die APK-Datei aufs Handy kopieren"));
    EXPECT_TRUE(p.shows("Per USB installieren (USB-Debugging am Handy eingeschaltet):"));
    EXPECT_TRUE(p.shows("Geräte suchen"));
    EXPECT_TRUE(p.shows("Zur Startseite"));

    w.devices_done = true;
    w.device_hint = "Kein Handy ist bereit.";
    // One phone that is ready and one still waiting for permission: the first gets the install
    // button, the second shows its own hint.
    w.device_events = {device("R58", "device"), device("E55", "unauthorized", "USB-Debugging erlauben")};
    p = draw();
    EXPECT_TRUE(p.shows("Gerät R58"));
    EXPECT_TRUE(p.shows("Installieren"));
    EXPECT_TRUE(p.shows("Gerät E55"));
    EXPECT_TRUE(p.shows("USB-Debugging erlauben"));
    EXPECT_TRUE(p.shows("Kein Handy ist bereit."));

    w.install_proc = busy();
    p = draw();
    EXPECT_TRUE(p.shows("Wird installiert..."));
    w.install_proc.reset();

    w.install_ok = true;
    w.install_message = "Installiert. Die App heißt „KVR Collection“.";
    EXPECT_TRUE(draw().shows("Installiert. Die App heißt „KVR Collection“."));
    w.devices_error = "adb nicht gefunden";
    // The general hint from the earlier search is still stored. Taking back the finished flag is
    // what hides it, so an old hint does not stand beside the new error.
    w.devices_done = false;
    p = draw();
    EXPECT_TRUE(p.shows("adb nicht gefunden"));
    EXPECT_FALSE(p.shows("Kein Handy ist bereit.")) << "the hint belongs to a finished search";
}

TEST_F(AndroidPages, HeadingFontAndEveryStepDraw) {
    // The other tests draw without a heading font, so this is the one that takes the path with a
    // font set. It uses the first font of the headless ImGui context.
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (AndroidStep step : {AndroidStep::Tools, AndroidStep::Build, AndroidStep::Phone}) {
        w.step = step;
        // Starts as true so that the check below passes only if the draw really ran and returned
        // false.
        bool leave = true;
        ui.frame([&] { leave = android_draw(w, font); });
        EXPECT_FALSE(leave);
    }
}

}  // namespace
}  // namespace kvr
