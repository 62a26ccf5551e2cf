// The wizard's rules that need no child process: enable rules, bars, the
// job slider, the build log, build events, the dialog callback and the
// checks of picked paths, the small texts and the licence text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "platform/os.h"
#include "support/disc_fixtures.h"
#include "support/temp_dir.h"
#include "wizard/wizard_actions.h"
#include "wizard/wizard_flow.h"
#include "wizard/wizard_licenses.h"
#include "wizard/wizard_text.h"

namespace kvr {
namespace {

// A folder passes when it is writable and the other three flags keep their defaults; tests spoil a
// single flag from here.
RootCheck passing_root() {
    RootCheck c;
    c.writable = true;
    return c;
}

// The other fields keep their defaults, so a test sets by hand just what its event needs, such as
// done, total or message.
SetupEvent event(int kind, const std::string& game, const std::string& phase = {}) {
    SetupEvent e;
    e.kind = kind;
    e.game = game;
    e.phase = phase;
    return e;
}

TEST(WizardRules, BuildLogKeepsTheLast500Lines) {
    Wizard w;
    for (int i = 1; i <= 500; ++i) push_log(w, "Zeile " + std::to_string(i));
    ASSERT_EQ(w.log.size(), 500u);
    EXPECT_EQ(w.log.front(), "Zeile 1");
    push_log(w, "Zeile 501");
    EXPECT_EQ(w.log.size(), 500u);
    EXPECT_EQ(w.log.front(), "Zeile 2");
    EXPECT_EQ(w.log.back(), "Zeile 501");
}

TEST(WizardRules, CpuCoreSlider) {
    // Shown: the job count, or the core count for "all" (0 or less).
    EXPECT_EQ(jobs_slider_value(0, 16), 16);
    // Negative counts mean the same as 0, so an odd stored value still gives a slider position
    // within its range.
    EXPECT_EQ(jobs_slider_value(-3, 16), 16);
    EXPECT_EQ(jobs_slider_value(4, 16), 4);
    // Stored: 0 when moved to the core count (no --jobs then), else the value.
    EXPECT_EQ(jobs_from_slider(16, 16), 0);
    // The value is kept as it is below the core count: 1 and 15 of 16 are stored as 1 and 15, and
    // 16 alone becomes 0.
    EXPECT_EQ(jobs_from_slider(1, 16), 1);
    EXPECT_EQ(jobs_from_slider(15, 16), 15);
    // With a single core the lowest position is also the highest, and "all" wins.
    EXPECT_EQ(jobs_from_slider(1, 1), 0);
}

TEST(WizardRules, BuildBarFractionAndOverlay) {
    // Each row gives a game's progress and whether the build runs, then the expected bar: moving
    // or not, its fill and its text.
    struct Case {
        GameProgress p;
        bool running;
        bool animated;
        float fraction;
        const char* overlay;
    };
    // The bar moves when work runs but cannot be counted: configure, generate and install, or
    // build with a total of 0. A count gives a fraction, 3 of 12 being 0.25. Once the build has
    // stopped nothing moves. A waiting game stays at 0 and a done one at 1 in both cases. A phase
    // without a text of its own, "link", shows its name and ignores its counts of 1 and 2.
    const Case cases[] = {
        {{"", 0, 0}, true, false, 0.0f, "Wartet"},
        {{"", 0, 0}, false, false, 0.0f, "Wartet"},
        {{"configure", 0, 0}, true, true, 0.0f, "Build wird vorbereitet"},
        {{"configure", 0, 0}, false, false, 0.0f, "Build wird vorbereitet"},
        {{"generate", 3, 0}, true, true, 0.0f, "Code wird aus der Disc erzeugt"},
        {{"build", 0, 0}, true, true, 0.0f, "Kompilieren"},
        {{"build", 3, 12}, true, false, 0.25f, "Kompilieren 3/12"},
        {{"build", 12, 12}, false, false, 1.0f, "Kompilieren 12/12"},
        {{"install", 0, 0}, true, true, 0.0f, "Installieren"},
        {{"install", 0, 0}, false, false, 0.0f, "Installieren"},
        {{"done", 0, 0}, true, false, 1.0f, "Fertig"},
        {{"done", 0, 0}, false, false, 1.0f, "Fertig"},
        {{"link", 1, 2}, true, true, 0.0f, "link"},
    };
    for (const Case& c : cases) {
        const BarView b = build_bar(c.p, c.running);
        // Names the row in a failure message, since several rows share a phase and differ in the
        // running flag.
        const std::string what = c.p.phase + (c.running ? " running" : " stopped");
        EXPECT_EQ(b.animated, c.animated) << what;
        EXPECT_FLOAT_EQ(b.fraction, c.fraction) << what;
        EXPECT_EQ(b.overlay, c.overlay) << what;
    }
    // The counted overlay is cut to 95 bytes.
    const BarView longer = build_bar({"build", 2147483647, 2147483647}, true);
    // Even two of the largest 32-bit counts need just 33 bytes (12 for the word and its space, 10
    // + 1 + 10 for the numbers), so real overlays stay uncut.
    EXPECT_EQ(longer.overlay, "Kompilieren 2147483647/2147483647");
}

TEST(WizardRules, ToolchainBar) {
    // 300 of 1200 bytes gives 0.25, and a known fraction means a bar that stands still between
    // updates.
    BarView b = toolchain_bar(300, 1200);
    EXPECT_FALSE(b.animated);
    EXPECT_FLOAT_EQ(b.fraction, 0.25f);
    EXPECT_EQ(b.overlay, "Herunterladen...");
    // All bytes have arrived but the process still runs: the rest is unpacking, which reports no
    // amount, so the bar moves.
    b = toolchain_bar(1200, 1200);
    EXPECT_TRUE(b.animated);
    EXPECT_EQ(b.overlay, "Entpacken...");
    // A total of 0 means that the size is unknown. The fraction must be 0 without dividing, and
    // 5000 loaded bytes must not be taken for a complete download.
    b = toolchain_bar(5000, 0);
    EXPECT_FALSE(b.animated);
    EXPECT_FLOAT_EQ(b.fraction, 0.0f);
    EXPECT_EQ(b.overlay, "Herunterladen...");
}

TEST(WizardRules, LogViewFollowsWithinFourPixelsOfItsEnd) {
    EXPECT_TRUE(log_follows(0.0f, 0.0f));      // nothing to scroll yet
    // The distance to the end decides: 100 - 96 = 4 still follows, 100 - 95 = 5 in the next line
    // does not.
    EXPECT_TRUE(log_follows(96.0f, 100.0f));
    EXPECT_FALSE(log_follows(95.0f, 100.0f));  // scrolled up by the user
    EXPECT_TRUE(log_follows(100.0f, 100.0f));
}

TEST(WizardRules, BauenIsEnabledOnlyForBuildableSlotsAndAPassingFolder) {
    using S = DiscStatus;
    struct Case {
        S a;
        bool accept_a;
        S b;
        bool root_ok;
        bool enabled;
    };
    // A build needs at least one slot to build, recognized or unknown with the user's consent. An
    // empty or deferred second slot does no harm, but one that is still being checked, holds the
    // wrong game, was not found or failed its check blocks the build, even beside a good disc.
    const Case cases[] = {
        {S::Recognized, false, S::None, true, true},
        {S::None, false, S::None, true, false},
        {S::Recognized, false, S::Deferred, true, true},
        {S::UnknownImage, false, S::None, true, false},
        {S::UnknownImage, true, S::None, true, true},
        {S::Recognized, false, S::Checking, true, false},
        {S::Recognized, false, S::WrongGame, true, false},
        {S::Recognized, false, S::NotFound, true, false},
        {S::Recognized, false, S::CheckFailed, true, false},
        {S::Recognized, false, S::None, false, false},
    };
    for (const Case& c : cases) {
        Wizard w;
        w.slots[0].status = c.a;
        w.slots[0].accept = c.accept_a;
        w.slots[1].status = c.b;
        w.root_check = passing_root();
        // Low space stands in for a folder that fails; the loop further down tries the four rules
        // one by one.
        if (!c.root_ok) w.root_check.low_space = true;
        EXPECT_EQ(build_enabled(w), c.enabled) << static_cast<int>(c.a) << "/" << static_cast<int>(c.b);
    }
    // Each failed folder rule disables it.
    for (int rule = 0; rule < 4; ++rule) {
        Wizard w;
        w.slots[0].status = S::Recognized;
        // Starts anew from a passing folder in each round, so the one flag changed below is the
        // sole reason for the refusal.
        w.root_check = passing_root();
        if (rule == 0) w.root_check.writable = false;
        if (rule == 1) w.root_check.too_long = true;
        if (rule == 2) w.root_check.bad_chars = true;
        if (rule == 3) w.root_check.low_space = true;
        EXPECT_FALSE(build_enabled(w)) << rule;
    }
}

TEST(WizardRules, WeiterOnTheToolsPage) {
    // Builds a wizard that passes each condition of the page. A case then changes one thing, so a
    // disabled button can be put down to that change.
    auto ready = [] {
        auto w = std::make_unique<Wizard>();
        w->python = {"python3"};
        w->tools_done = true;
        w->tools_exit = 0;
        w->root_check = passing_root();
        return w;
    };
    // Checks the starting point itself; if it were already disabled, the false rows below would
    // prove nothing.
    EXPECT_TRUE(tools_next_enabled(*ready()));
    SetupEvent hint = event(EventKind::missing, "");
    hint.id = "cmake";
    // A copy of the hint that differs in the blocking flag alone, which shows that the flag
    // decides and not the kind of tool.
    SetupEvent blocker = hint;
    blocker.blocking = true;
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so hint and blocker are
        // handed over as parameters.
        void (*change)(Wizard&, const SetupEvent&, const SetupEvent&);
        bool enabled;
    };
    const Case cases[] = {
        {"a hint", [](Wizard& w, const SetupEvent& h, const SetupEvent&) { w.tool_events = {h}; }, true},
        {"a blocking tool", [](Wizard& w, const SetupEvent&, const SetupEvent& b) { w.tool_events = {b}; }, false},
        {"check not finished", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.tools_done = false; }, false},
        {"check failed", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.tools_error = "x"; }, false},
        {"exit 2", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.tools_exit = 2; }, false},
        {"no python", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.python.clear(); }, false},
        {"folder not writable", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.root_check.writable = false; },
         false},
        {"folder too long", [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.root_check.too_long = true; },
         false},
        {"download runs",
         [](Wizard& w, const SetupEvent&, const SetupEvent&) { w.toolchain_fetch = std::make_unique<SetupProcess>(); },
         false},
    };
    for (const Case& c : cases) {
        auto w = ready();
        c.change(*w, hint, blocker);
        EXPECT_EQ(tools_next_enabled(*w), c.enabled) << c.name;
    }
}

TEST(WizardRules, RootCheckCountsTheSlotsToBuildAndTheMissingToolchain) {
    Wizard w;
    w.root = "/p";
    // With 0 bytes free, whatever amount is needed is too much, which the low_space check at the
    // end relies on.
    w.probe_free = 0;
    refresh_root_check(w);
    EXPECT_EQ(w.root_check.need_bytes, kBytesPerGame);  // at least one game
    w.slots[0].status = DiscStatus::Recognized;
    w.slots[1].status = DiscStatus::UnknownImage;
    refresh_root_check(w);
    // The unknown image is not accepted yet and adds nothing, so one recognized disc still needs
    // the space of one game.
    EXPECT_EQ(w.root_check.need_bytes, kBytesPerGame);
    // Accepting the image makes it the second game, and the missing toolchain adds its own share:
    // two games plus one toolchain.
    w.slots[1].accept = true;
    SetupEvent t = event(EventKind::missing, "");
    t.id = "toolchain";
    w.tool_events = {t};
    refresh_root_check(w);
    EXPECT_EQ(w.root_check.need_bytes, 2 * kBytesPerGame + kToolchainBytes);
    EXPECT_TRUE(w.root_check.low_space);
}

TEST(WizardRules, BuildEventsDriveTheProgressAndTheLog) {
    Wizard w;
    // A game's id picks its entry: kvr1996 is progress[0] and kvr2000 is progress[1].
    handle_build_event(w, event(EventKind::phase, "kvr1996", "configure"));
    EXPECT_EQ(w.progress[0].phase, "configure");
    SetupEvent prog = event(EventKind::progress, "kvr1996");
    prog.done = 3;
    prog.total = 9;
    handle_build_event(w, prog);
    EXPECT_EQ(w.progress[0].done, 3);
    EXPECT_EQ(w.progress[0].total, 9);
    handle_build_event(w, event(EventKind::phase, "kvr1996", "install"));
    // Without the reset the bar of the new phase would begin with the 3 of 9 left by the old one.
    EXPECT_EQ(w.progress[0].done, 0);  // a new phase starts at 0
    // The next game's phase ends the first game's install.
    handle_build_event(w, event(EventKind::phase, "kvr2000", "configure"));
    // No event says that an install has ended; it is inferred when the next phase comes, so the
    // order of the events matters.
    EXPECT_EQ(w.progress[0].phase, "done");
    handle_build_event(w, event(EventKind::phase, "kvr2000", "install"));
    // A phase of no known game ends every install.
    handle_build_event(w, event(EventKind::phase, "", "finish"));
    EXPECT_EQ(w.progress[1].phase, "done");
    // Progress of no known game, other kinds: ignored.
    SetupEvent stray = event(EventKind::progress, "kvr3000");
    stray.done = 1;
    handle_build_event(w, stray);
    handle_build_event(w, event(EventKind::missing, "kvr1996"));
    SetupEvent log = event(EventKind::log, "");
    log.message = "ein Log";
    handle_build_event(w, log);
    SetupEvent err = event(EventKind::error, "");
    err.message = "ein Fehler";
    handle_build_event(w, err);
    SetupEvent text = event(EventKind::text, "");
    text.message = "cc -O2 ...";
    handle_build_event(w, text);
    // Each phase writes a line "== game: phase", with nothing before the colon when there is no
    // game. Log, error and text events add their message unchanged. The progress and missing
    // events above leave no line, so eight remain, in the order of arrival.
    EXPECT_EQ(std::vector<std::string>(w.log.begin(), w.log.end()),
              (std::vector<std::string>{"== kvr1996: configure", "== kvr1996: install", "== kvr2000: configure",
                                        "== kvr2000: install", "== : finish", "ein Log", "ein Fehler",
                                        "cc -O2 ..."}));
    // A result marks its games done.
    Wizard r;
    handle_build_event(r, event(EventKind::phase, "kvr2000", "build"));
    SetupEvent result = event(EventKind::result, "");
    // The known game is marked done straight from build, the unknown one is passed over, and the
    // first game, not named here, keeps its empty phase.
    result.games = {"kvr2000", "kvr3000"};
    handle_build_event(r, result);
    EXPECT_EQ(r.progress[1].phase, "done");
    EXPECT_EQ(r.progress[0].phase, "");
}

TEST(WizardPick, TheCallbackTakesAPathAndTreatsEmptyAnswersAsCancelled) {
    // SDL hands the callback a list that ends with a null pointer; a null list instead of an empty
    // one reports an error. These arrays copy the possible answers.
    const char* path[] = {"/discs/a.cue", nullptr};
    const char* none[] = {nullptr};
    const char* empty[] = {"", nullptr};  // zenity's answer to "Abbrechen"
    struct Case {
        const char* name;
        const char* const* list;
        bool ready;
        int target_after;
        // Holds the target whose dialog failed, here slot 0, so that the browser can take over for
        // the same target; kPickNone means no failure.
        int failed;
    };
    const Case cases[] = {
        {"picked", path, true, 0, kPickNone},
        {"cancelled (portal, Windows)", none, false, kPickNone, kPickNone},
        {"cancelled (zenity)", empty, false, kPickNone, kPickNone},
        {"failed or no dialog driver", nullptr, false, kPickNone, 0},
    };
    for (const Case& c : cases) {
        Wizard w;
        w.pick_target = 0;
        // Called directly in place of SDL, with the wizard as user data and -1 for no known
        // filter.
        on_pick(&w, c.list, -1);
        EXPECT_EQ(w.pick_ready, c.ready) << c.name;
        EXPECT_EQ(w.pick_target, c.target_after) << c.name;
        EXPECT_EQ(w.pick_failed, c.failed) << c.name;
        // A picked path keeps its target, and with it the open state, until take_pick has used it;
        // after a cancel or a failure the target is cleared at once.
        EXPECT_EQ(pick_open(w), c.target_after != kPickNone) << c.name;
    }
}

TEST(WizardPick, ZenityCancelKeepsTheSlotsDisc) {
    test::TempDir t;
    const std::string disc = t / "a.chd";
    test::write_file(disc, test::chd_v5_image());
    Wizard w;
    set_disc(w, 0, disc);
    // A CHD gets its status within set_disc itself, so no check has to finish before the test goes
    // on.
    ASSERT_EQ(w.slots[0].status, DiscStatus::Deferred);
    w.pick_target = 0;
    const char* empty[] = {"", nullptr};
    on_pick(&w, empty, -1);
    // The update is where a delivered pick would be taken; an empty path treated as a pick would
    // replace the disc here.
    wizard_update(w);
    EXPECT_EQ(w.slots[0].path, disc);
    EXPECT_EQ(w.slots[0].status, DiscStatus::Deferred);
    EXPECT_FALSE(pick_open(w));
}

TEST(WizardPick, PickedPathsAreCheckedForWhatTheyAreFor) {
    test::TempDir t;
    const std::string file = t / "scph1001.bin";
    test::write_file(file, "bios");
    const std::string chd = t / "game.chd";
    test::write_file(chd, test::chd_v5_image());
    Wizard w;
    // The BIOS must be a regular file.
    deliver_pick(w, kPickBios, t.path());
    // deliver_pick just stores the answer and take_pick acts on it, so the two go in pairs. A
    // folder is refused: the BIOS path stays empty and the message names what was picked.
    take_pick(w);
    EXPECT_TRUE(w.bios.empty());
    EXPECT_EQ(w.bios_message, "BIOS-Datei nicht gefunden: " + t.path());
    deliver_pick(w, kPickBios, file);
    take_pick(w);
    EXPECT_EQ(w.bios, file);
    // A good pick also clears the message of the refused one, which would otherwise stand beside a
    // valid path.
    EXPECT_TRUE(w.bios_message.empty());
    // A disc goes through its slot's rules.
    deliver_pick(w, 1, t / "missing.iso");
    take_pick(w);
    EXPECT_EQ(w.slots[1].status, DiscStatus::NotFound);
    deliver_pick(w, 1, chd);
    take_pick(w);
    // The second pick replaces both path and status, so nothing is left of the NotFound before it.
    EXPECT_EQ(w.slots[1].status, DiscStatus::Deferred);
    EXPECT_FALSE(pick_open(w));
    // The migration source must be a folder.
    deliver_pick(w, kPickMigration, file);
    take_pick(w);
    // The check comes before any copying, and the message carries the rejected path.
    EXPECT_EQ(w.migrate_message, "Kein Ordner: " + file);
}

TEST(WizardPick, APickedOldInstallationIsTakenOverAndItsMessageShown) {
    test::TempDir t;
    const std::string old_root = t / "alt";
    test::write_file(old_root + "/play/games/kvr1996/settings.toml", "alt-settings");
    test::write_file(old_root + "/play/games/kvr1996/mc/slot1.mcd", "karte");
    Wizard w;
    w.root = t / "neu";
    test::write_file(w.root + "/tools/build_all.py", "# marker\n");
    deliver_pick(w, kPickMigration, old_root);
    take_pick(w);
    // Just the presence of a message is checked, not its wording; the copied files below are the
    // real proof.
    EXPECT_FALSE(w.migrate_message.empty());
    EXPECT_EQ(test::read_file(w.root + "/play/games/kvr1996/mc/slot1.mcd"), "karte");
    EXPECT_EQ(test::read_file(w.root + "/play/games/kvr1996/settings.toml"), "alt-settings");
    // The folder itself as the old one: refused with a message, nothing lost.
    const std::string first = w.migrate_message;
    deliver_pick(w, kPickMigration, w.root);
    take_pick(w);
    EXPECT_FALSE(w.migrate_message.empty());
    EXPECT_NE(w.migrate_message, first);
    // Source and target are the same folder here, so a copy that cleared or truncated the target
    // first would lose the file.
    EXPECT_EQ(test::read_file(w.root + "/play/games/kvr1996/mc/slot1.mcd"), "karte");
}

TEST(WizardDone, ShortcutButtonReportsTheOutcome) {
    if (kIsWindows) GTEST_SKIP() << "the Windows shell link is tested under Wine in tests/windows";
    test::TempDir t;
    const char* old_home = SDL_getenv("HOME");
    // Copied into a string before anything is changed, since the returned pointer need not outlive
    // a change to the environment.
    const std::string saved_home = old_home ? old_home : "";
    const char* old_config = SDL_getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    SDL_setenv_unsafe("HOME", (t / "home").c_str(), 1);
    SDL_setenv_unsafe("XDG_CONFIG_HOME", (t / "config").c_str(), 1);
    // The desktop folder is read from this file, and its $HOME has to be expanded with the value
    // set above, which gives home/Desktop in the temporary folder.
    test::write_file(t / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    // Written just so that the desktop folder exists.
    test::write_file(t / "home/Desktop/.keep", "");
    Wizard w;
    w.step = WizardStep::Done;
    w.exe = t / "KVR/kvr-collection";
    wizard_apply(w, {WizardAction::Shortcut});
    EXPECT_EQ(w.shortcut_message, "Verknüpfung angelegt.");
    EXPECT_NE(test::read_file(t / "home/Desktop/KVR Collection.desktop").find(w.exe), std::string::npos);
    // In a desktop entry a line break would end the Exec line and begin another, so the path
    // cannot be written as it is. The message must also replace the success text from before.
    w.exe = t / "KVR\nExec=boese/kvr-collection";  // a control character: refused
    wizard_apply(w, {WizardAction::Shortcut});
    EXPECT_EQ(w.shortcut_message, "Verknüpfung ließ sich nicht anlegen.");
    SDL_setenv_unsafe("HOME", saved_home.c_str(), 1);
    // A variable that was not set before is removed again, as an empty value is not the same as
    // none. The checks above are EXPECTs, so a failed one still reaches this point.
    if (old_config) SDL_setenv_unsafe("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    else SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
}

TEST(WizardPick, AFailedDialogOpensTheBrowserWhichDeliversLikeADialog) {
    test::TempDir t;
    const std::string chd = t / "game.chd";
    test::write_file(chd, test::chd_v5_image());
    Wizard w;
    w.pick_target = 1;
    on_pick(&w, nullptr, -1);  // no dialog driver
    // The callback has just noted the failure; take_pick is what opens the browser for the failed
    // target.
    take_pick(w);
    EXPECT_TRUE(w.browser.open);
    EXPECT_EQ(w.browser_target, 1);
    EXPECT_EQ(w.browser.mode, BrowserMode::File);
    EXPECT_EQ(w.browser.filter.extensions, (std::vector<std::string>{"cue", "iso", "chd"}));
    // The browser does not count as an open dialog, although it serves the same target.
    EXPECT_FALSE(pick_open(w));
    // Closes the browser and delivers its path as a dialog would; the slot changes with the
    // take_pick that follows, by the same rules.
    wizard_apply(w, {WizardAction::BrowserDone, 1, chd});
    EXPECT_FALSE(w.browser.open);
    take_pick(w);
    EXPECT_EQ(w.slots[1].path, chd);
    EXPECT_EQ(w.slots[1].status, DiscStatus::Deferred);
    // The browser opens where the other disc lies; a cancel delivers nothing.
    wizard_apply(w, {WizardAction::Browse, kPickBios});
    EXPECT_TRUE(w.browser.open);
    // No BIOS is set yet, so the start folder comes from the disc in slot 1.
    EXPECT_EQ(w.browser.folder, t.path());
    EXPECT_EQ(w.browser.filter.extensions, (std::vector<std::string>{"bin"}));
    // An empty path is the browser's cancel: the take_pick after it finds nothing, and the BIOS
    // stays unset.
    wizard_apply(w, {WizardAction::BrowserDone, kPickBios, ""});
    take_pick(w);
    EXPECT_FALSE(w.browser.open);
    EXPECT_EQ(w.bios, "");
    // Folders for the migration and the scan.
    wizard_apply(w, {WizardAction::Browse, kPickMigration});
    EXPECT_EQ(w.browser.mode, BrowserMode::Folder);
    wizard_apply(w, {WizardAction::BrowserDone, kPickMigration, ""});
    // The scan has an action of its own that carries no target; the browser must still end up with
    // kPickScanFolder.
    wizard_apply(w, {WizardAction::BrowseScanFolder});
    EXPECT_EQ(w.browser.mode, BrowserMode::Folder);
    EXPECT_EQ(w.browser_target, kPickScanFolder);
}

TEST(WizardText, SizesAndHosts) {
    EXPECT_EQ(size_text(0), "Größe unbekannt");
    EXPECT_EQ(size_text(-5), "Größe unbekannt");
    EXPECT_EQ(size_text(676), "< 1 MB");
    // Sizes are rounded to the nearest million bytes: 500000 still falls below 1 MB and 500001
    // becomes 1. Likewise 10927990 gives 11, and 1288490188 is rounded down to 1288.
    EXPECT_EQ(size_text(500000), "< 1 MB");
    EXPECT_EQ(size_text(500001), "1 MB");
    EXPECT_EQ(size_text(10927990), "11 MB");
    EXPECT_EQ(size_text(1288490188), "1288 MB");
    // Text without a scheme comes back whole.
    EXPECT_EQ(host_of("example"), "example");
    EXPECT_EQ(host_of("https://downloads.example.org/ftp/x.zip"), "downloads.example.org");
    EXPECT_EQ(host_of("https://downloads.example.org"), "downloads.example.org");
    // A file URL has three slashes, so the host between the second and the third is empty;
    // source_of puts "lokale Datei" in its place.
    EXPECT_EQ(host_of("file:///tmp/t.zip"), "");
    EXPECT_EQ(source_of("file:///tmp/t.zip"), "lokale Datei");
    EXPECT_EQ(source_of("https://a.example/x"), "a.example");
}

class WizardLicences : public testing::Test {
protected:
    test::TempDir t;
    Wizard w;
    // The temporary folder acts as the project folder, so each test sees just the licence files it
    // writes.
    void SetUp() override { w.root = t.path(); }
};

TEST_F(WizardLicences, OneSourceMakesOneBlock) {
    test::write_file(t / "quorvi-ui/LICENSE", "MIT text");
    load_licenses(w);
    // A block is the header, an empty line, the text and another empty line; the blocks are joined
    // without anything more.
    EXPECT_EQ(w.licence_text, "==== quorvi-ui (MIT) ====\n\nMIT text\n\n");
}

TEST_F(WizardLicences, FixedSourcesFirstThenTheRuntimeFolderByName) {
    test::write_file(t / "velkor/LICENSE", "");  // empty: skipped, header too
    test::write_file(t / "velkor/bios/OpenBIOS.LICENSE", "bios");
    test::write_file(t / "velkor/runtime/licenses/b.txt", "b");
    // Written after b.txt but expected before it, so the order comes from the names and not from
    // the time of writing.
    test::write_file(t / "velkor/runtime/licenses/A.txt", "a");
    // Lies one folder deeper; the runtime folder is listed without its subfolders.
    test::write_file(t / "velkor/runtime/licenses/sub/c.txt", "not listed");
    load_licenses(w);
    EXPECT_EQ(w.licence_text, "==== OpenBIOS (MIT) ====\n\nbios\n\n==== A.txt ====\n\na\n\n==== b.txt ====\n\nb\n\n");
}

TEST_F(WizardLicences, ReadOnceAndAFixedTextWhenThereAreNone) {
    load_licenses(w);
    // The fixed text fills the same field as real licences and so counts as loaded, which is why
    // the file added next goes unread for this wizard.
    EXPECT_EQ(w.licence_text, "Keine Lizenztexte gefunden (Projektordner unvollständig?).");
    test::write_file(t / "quorvi-ui/LICENSE", "MIT text");
    load_licenses(w);  // a second press reads nothing again
    EXPECT_EQ(w.licence_text, "Keine Lizenztexte gefunden (Projektordner unvollständig?).");
}

}  // namespace
}  // namespace kvr
