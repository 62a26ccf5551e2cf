// The wizard's pages and flow without a window: the state table, the disc
// checks, the tool check and toolchain download, the build and its events,
// each with real child processes running fake_scripts.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection/project_layout.h"
#include "support/log_capture.h"
#include "support/disc_fixtures.h"
#include "support/temp_dir.h"
#include "wizard/scripted_project.h"
#include "wizard/wizard_actions.h"
#include "wizard/wizard_flow.h"

namespace kvr {
namespace {

using test::ScriptedProject;
using test::pump;

// Plans of the disc checks: the known dump of a game answers 0 for its own
// id and 3 for the other; an unknown image answers 3 for both.
constexpr const char* kFirstGameDisc = R"({"kvr1996": {"code": 0, "result": true}, "kvr2000": {"code": 3, "result": true}})";
// In slot 0, which asks for kvr1996 first, this image exits 3 and then 0 for the other id, so it
// ends as WrongGame. In slot 1 the first question is kvr2000, which answers 0, so the same image
// is Recognized there.
constexpr const char* kSecondGameDisc = R"({"kvr1996": {"code": 3, "result": true}, "kvr2000": {"code": 0, "result": true}})";
// The code for kvr2000 is 1 here, not 3. Slot 0 therefore sees 3 in pass 1 and 1 in pass 2, and
// since neither pass answers 0 the image counts as UnknownImage.
constexpr const char* kUnknownDisc = R"({"kvr1996": {"code": 3, "result": true}, "kvr2000": {"code": 1, "result": true}})";
// Has no game ids at the top level, unlike the disc plans: it is the answer of the tool check,
// which the tests install under the name "check".
constexpr const char* kAllThere = R"({"code": 0, "result": true})";

// Compares whole lines, prefix included, so a changed wording in the wizard's log makes these
// tests fail. The capture has to exist before the call whose line is expected.
bool logged(const test::LogCapture& log, const std::string& line) {
    for (const auto& l : log.lines())
        if (l == line) return true;
    return false;
}

int count_logged(const test::LogCapture& log, const std::string& line) {
    int n = 0;
    for (const auto& l : log.lines()) n += l == line ? 1 : 0;
    return n;
}

// Looks at the two disc checks alone. A running tool check, download or build does not count here;
// wizard_busy is the wider question.
bool checks_idle(const Wizard& w) { return !w.slots[0].check && !w.slots[1].check; }

// An open wizard on the tools page whose tool check has finished.
void open_at_tools(Wizard& w, const ScriptedProject& p) {
    // The ASSERT below needs a function returning void, and on failure it leaves this helper but
    // not the test that called it. Callers install their "check" plan first, because entering the
    // tools page starts the script.
    wizard_open(w, p.context(), false);
    wizard_goto(w, WizardStep::Tools);
    ASSERT_TRUE(pump(w, [&] { return w.tools_done; }));
}

// ---------------------------------------------------------------------------
// The state table

TEST(WizardFlow, OpenWithoutReuseShowsTheWelcomePageWithEmptySlots) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    // An installed disc is on record, so the empty slots below prove that opening without reuse
    // ignores it, rather than that there was nothing to find.
    test::write_file(p / "play/games/kvr1996/disc.cfg", p.disc("a.iso", kFirstGameDisc) + "\n");
    Wizard w;
    wizard_open(w, p.context(), false);
    EXPECT_TRUE(w.active);
    EXPECT_EQ(w.step, WizardStep::Welcome);
    EXPECT_EQ(w.slots[0].status, DiscStatus::None);
    EXPECT_EQ(w.slots[1].status, DiscStatus::None);
    EXPECT_FALSE(w.tools_check);
    EXPECT_FALSE(wizard_busy(w));
    EXPECT_EQ(w.python, p.python());
}

TEST(WizardFlow, OpenWithReuseChecksTheInstalledDiscsAndStartsTheToolCheck) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    const std::string disc = p.disc("a.iso", kFirstGameDisc);
    // The path is written with a Windows line end. The slot must hold it without the "\r\n", or
    // the comparison with disc below fails and the file would not be found.
    test::write_file(p / "play/games/kvr1996/disc.cfg", disc + "\r\n");
    test::LogCapture log;
    Wizard w;
    // With reuse the wizard skips the welcome page. Both the page change and the starting of the
    // two kinds of check happen inside this call, so the expectations up to the pump need no
    // update in between.
    wizard_open(w, p.context(), true);
    EXPECT_EQ(w.step, WizardStep::Tools);
    EXPECT_TRUE(logged(log, "kvr-collection: Assistent: Seite Werkzeuge"));
    EXPECT_TRUE(w.tools_check);
    EXPECT_EQ(w.slots[0].path, disc);
    EXPECT_EQ(w.slots[0].status, DiscStatus::Checking);
    EXPECT_EQ(w.slots[1].status, DiscStatus::None);  // only one game was installed
    // Waits for the tool check and the disc check together; which of them ends first does not
    // matter.
    ASSERT_TRUE(pump(w, [&] { return !wizard_busy(w); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);
    EXPECT_TRUE(w.tools_done);
    EXPECT_TRUE(tools_next_enabled(w));
}

TEST(WizardFlow, PagesForwardAndBack) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    test::LogCapture log;
    Wizard w;
    wizard_open(w, p.context(), false);

    // Welcome -> Tools: the tool check starts.
    wizard_apply(w, {WizardAction::Next});
    EXPECT_EQ(w.step, WizardStep::Tools);
    EXPECT_TRUE(w.tools_check);
    ASSERT_TRUE(pump(w, [&] { return w.tools_done; }));

    // Tools -> Welcome and back: "Zurück" starts nothing.
    wizard_apply(w, {WizardAction::Back});
    EXPECT_EQ(w.step, WizardStep::Welcome);
    // The check had finished before Back was applied, so a set tools_check here would mean that
    // going back had started another.
    EXPECT_FALSE(w.tools_check);

    // Tools -> Discs: the folder is probed.
    wizard_apply(w, {WizardAction::Next});
    ASSERT_TRUE(pump(w, [&] { return w.tools_done; }));
    wizard_apply(w, {WizardAction::Next});
    EXPECT_EQ(w.step, WizardStep::Discs);
    EXPECT_TRUE(w.probe_writable);
    EXPECT_GT(w.probe_free, 0u);

    // Discs -> Tools: no new tool check.
    wizard_apply(w, {WizardAction::Back});
    EXPECT_EQ(w.step, WizardStep::Tools);
    EXPECT_FALSE(w.tools_check);
    EXPECT_TRUE(w.tools_done);

    // The tools page was entered three times: twice by Next from the welcome page and once by Back
    // from the disc page. The expected count is 2, so the return by Back writes no page line.
    EXPECT_EQ(count_logged(log, "kvr-collection: Assistent: Seite Werkzeuge"), 2);
    EXPECT_EQ(count_logged(log, "kvr-collection: Assistent: Seite Discs"), 1);
}

TEST(WizardFlow, BuildSucceedsToTheDonePageAndZuDenSpielenClosesTheWizard) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    p.plan("build", R"({"events": [{"event": "phase", "game": "kvr1996", "phase": "build"},
                                  {"event": "result", "ok": true, "code": 0, "games": ["kvr1996"]}]})");
    test::LogCapture log;
    Wizard w;
    open_at_tools(w, p);
    // Moves from the tools page to the disc page. This works because open_at_tools has waited for
    // the check, whose plan reports nothing missing.
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    // The build must be asked for after the check has ended; with a check still running it would
    // be put off as a pending step, and the expectations right after the Build action would not
    // hold.
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    wizard_apply(w, {WizardAction::Build});
    EXPECT_EQ(w.step, WizardStep::Build);
    EXPECT_TRUE(w.build);
    EXPECT_TRUE(logged(log, "kvr-collection: Assistent: Seite Bauen"));
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    EXPECT_EQ(w.build_exit, 0);
    // No action is applied between the build page and this one: the wizard turns the page itself
    // when the build ends with exit 0.
    EXPECT_EQ(w.step, WizardStep::Done);
    EXPECT_TRUE(logged(log, "kvr-collection: Assistent: Seite Fertig"));
    // The phase event in the plan said "build", so "done" has to come from the end of the run and
    // not from a phase the script reported.
    EXPECT_EQ(w.progress[0].phase, "done");
    EXPECT_TRUE(p.exists("play"));

    // ToGames makes wizard_apply return true and clears active in the same call.
    EXPECT_TRUE(wizard_apply(w, {WizardAction::ToGames}));
    EXPECT_FALSE(w.active);
}

TEST(WizardFlow, FailedBuildOffersRetryAndBack) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    p.plan("build", R"({"events": [{"event": "error", "message": "Compiler abgestürzt"},
                                  {"event": "error", "message": "zweiter Fehler"}], "code": 1, "result": true})");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    wizard_apply(w, {WizardAction::Build});
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    // A non-zero exit keeps the build page open, so that its error can be shown and both retry and
    // back are on offer.
    EXPECT_EQ(w.step, WizardStep::Build);
    EXPECT_EQ(w.build_exit, 1);
    EXPECT_FALSE(w.build_cancelled);
    // The plan sends two error events and the first one stays; the later "zweiter Fehler" must not
    // replace it.
    EXPECT_EQ(w.build_error, "Compiler abgestürzt");
    // The search text stops just before the umlaut, so the match does not depend on how that
    // letter is encoded in the log file.
    EXPECT_NE(test::read_file(p / "play/setup.log").find("Compiler abgest"), std::string::npos);

    // "Erneut versuchen" builds again, from a clean page.
    p.plan("build", R"({"code": 0, "result": true})");
    wizard_apply(w, {WizardAction::RetryBuild});
    // Checked without a pump in between: the retry itself has to drop the old result, error and
    // log. If build_finished stayed true, the pump below would return at once with the outcome of
    // the failed run.
    EXPECT_FALSE(w.build_finished);
    EXPECT_TRUE(w.build_error.empty());
    EXPECT_TRUE(w.log.empty());
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    EXPECT_EQ(w.step, WizardStep::Done);

    // "Zurück" after a failure leads to the disc page.
    p.plan("build", R"({"code": 2, "result": true})");
    // The retry has left the wizard on the done page, so the step is put back by hand and
    // start_build is called directly instead of going through the disc page again.
    w.step = WizardStep::Build;
    start_build(w);
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    wizard_apply(w, {WizardAction::Back});
    EXPECT_EQ(w.step, WizardStep::Discs);
}

TEST(WizardFlow, BuildRequestedWhileACheckRunsWaitsAndStartsByItself) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    p.plan("build", R"({"code": 0, "result": true})");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    // The gate holds this script until open_gate("g"), which keeps slot 0 in its check for as long
    // as the test needs. Slot 1 has no gate and finishes by itself.
    set_disc(w, 0, p.disc("slow.iso", R"({"kvr1996": {"code": 0, "result": true, "gate": "g"}})"));
    set_disc(w, 1, p.disc("b.iso", kSecondGameDisc));
    wizard_goto(w, WizardStep::Build);
    EXPECT_EQ(w.step, WizardStep::Discs);
    // pending_step holds the wanted page as an int, with -1 for none. The visible page stays where
    // it is until the checks are over.
    EXPECT_EQ(w.pending_step, static_cast<int>(WizardStep::Build));
    EXPECT_FALSE(w.build);
    // The second slot's check ends, the first still runs: still waiting.
    ASSERT_TRUE(pump(w, [&] { return !w.slots[1].check; }));
    EXPECT_EQ(w.step, WizardStep::Discs);
    EXPECT_FALSE(w.build);
    // From here on the test asks for nothing more; the updates inside pump must notice that the
    // last check has ended and carry out the pending step.
    p.open_gate("g");
    ASSERT_TRUE(pump(w, [&] { return w.step == WizardStep::Build; }));
    EXPECT_EQ(w.pending_step, -1);
    // Either flag proves that the build was started, without a claim about how far the script has
    // got by now.
    EXPECT_TRUE(w.build || w.build_finished);
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    // Both slots were buildable by then.
    const std::string argv = test::read_file(p / "plan/build.argv.json");
    // Both ids must be on the command line. A build started when slot 1 finished, with slot 0
    // still open, would lack "--kvr1996".
    EXPECT_NE(argv.find("\"--kvr1996\""), std::string::npos) << argv;
    EXPECT_NE(argv.find("\"--kvr2000\""), std::string::npos) << argv;
}

TEST(WizardFlow, ABuildAskedForStraightAwayWaitsWithTheFolderMeasured) {
    // As "--setup-page 3" does: the build is asked for while a disc is still
    // being checked, before any page has measured the folder.
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    Wizard w;
    wizard_open(w, p.context(), false);
    set_disc(w, 0, p.disc("slow.iso", R"({"kvr1996": {"code": 0, "result": true, "gate": "g"}})"));
    // Goes straight from the welcome page to the build, so neither the tools page nor the disc
    // page has been entered when the root check is read below.
    wizard_goto(w, WizardStep::Build);
    ASSERT_EQ(w.pending_step, static_cast<int>(WizardStep::Build));
    EXPECT_GT(w.root_check.free_bytes, 0u);
    EXPECT_FALSE(w.root_check.low_space) << w.root_check.free_bytes;
    p.open_gate("g");
    ASSERT_TRUE(pump(w, [&] { return !w.slots[0].check; }));
    // The end of the check may already have set off the pending build. Shutting down here ends
    // whatever is running while the project folder still exists.
    wizard_shutdown(w);
}

TEST(WizardFlow, ZurueckGivesUpABuildThatWaitsForACheck) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("slow.iso", R"({"kvr1996": {"code": 0, "result": true, "gate": "g"}})"));
    wizard_goto(w, WizardStep::Build);
    ASSERT_EQ(w.pending_step, static_cast<int>(WizardStep::Build));
    // Back is applied while the gate is still closed, so the request is withdrawn before the check
    // can end and trigger it.
    wizard_apply(w, {WizardAction::Back});
    EXPECT_EQ(w.step, WizardStep::Tools);
    p.open_gate("g");
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    // One more update after the checks are idle gives a pending step that was wrongly kept its
    // chance to fire.
    wizard_update(w);
    EXPECT_EQ(w.step, WizardStep::Tools);
    EXPECT_FALSE(w.build);
}

TEST(WizardFlow, CancelledBuildShowsTheCancelTextAndStopsThroughItsInput) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    // The script reports its phase and then waits for its input to close, when it exits with 130.
    // Finding 130 below therefore shows that the cancel reached it through stdin and that it was
    // left to end by itself.
    p.plan("build", R"({"events": [{"event": "phase", "game": "kvr1996", "phase": "generate"}],
                       "wait_stdin": true, "stdin_code": 130, "result": true})");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    wizard_apply(w, {WizardAction::Build});
    // Waits for the phase event, so the cancel hits a build that is really under way and not a
    // process still starting up.
    ASSERT_TRUE(pump(w, [&] { return w.progress[0].phase == "generate"; }));
    wizard_apply(w, {WizardAction::CancelBuild});
    // Set as soon as the cancel is applied, while the process may still be running; build_finished
    // follows later, once it has ended.
    EXPECT_TRUE(w.build_cancelled);
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    EXPECT_EQ(w.build_exit, 130);
    EXPECT_EQ(w.step, WizardStep::Build);
}

TEST(WizardFlow, ShutdownStopsARunningBuildAndWaitsForIt) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    // The event is a bare string, which reaches the wizard as an ordinary log line. The marker
    // file is written when the script ends, so it tells a normal end from a killed process.
    p.plan("build", R"({"events": ["building"], "wait_stdin": true, "marker": "build-ended"})");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    wizard_apply(w, {WizardAction::Build});
    // A first log line proves that the script is running and has come as far as its wait for
    // input.
    ASSERT_TRUE(pump(w, [&] { return !w.log.empty(); }));
    // No pump follows, so this call must itself wait for the process to end. If it returned early,
    // the marker could be missing below.
    wizard_shutdown(w);
    EXPECT_FALSE(w.build);
    EXPECT_FALSE(wizard_busy(w));
    // The script ended by itself once its input closed: it wrote its marker.
    EXPECT_TRUE(p.exists("build-ended"));
}

// ---------------------------------------------------------------------------
// Disc checks

TEST(WizardDiscs, TwoPassesDecideBetweenWrongGameAndUnknownImage) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    // first_exit is the code of pass 1 and must survive pass 2: a wrong game ends with 3 there
    // although its second pass answered 0. In the failing case the 2 from pass 1 settles the
    // matter, and its plan has no entry for the other game.
    struct Case {
        const char* name;
        const char* plan;
        DiscStatus status;
        int first_exit;
    };
    const Case cases[] = {
        {"own game", kFirstGameDisc, DiscStatus::Recognized, 0},
        {"other game: pass 1 = 3, pass 2 = 0", kSecondGameDisc, DiscStatus::WrongGame, 3},
        {"neither: pass 1 = 3, pass 2 = 1", kUnknownDisc, DiscStatus::UnknownImage, 3},
        {"verifier fails", R"({"kvr1996": {"code": 2, "result": true}})", DiscStatus::CheckFailed, 2},
    };
    for (const Case& c : cases) {
        // Each case gets a new wizard, so no status or exit code is carried over, while the
        // project and the name disc.iso are used again with a new plan.
        Wizard w;
        wizard_open(w, p.context(), false);
        set_disc(w, 0, p.disc("disc.iso", c.plan));
        EXPECT_EQ(w.slots[0].status, DiscStatus::Checking) << c.name;
        ASSERT_TRUE(pump(w, [&] { return checks_idle(w); })) << c.name;
        EXPECT_EQ(w.slots[0].status, c.status) << c.name;
        EXPECT_EQ(w.slots[0].first_exit, c.first_exit) << c.name;
        // pass goes back to 0 when the check is over, whether it took one run or two.
        EXPECT_EQ(w.slots[0].pass, 0) << c.name;
    }
}

TEST(WizardDiscs, CheckFailedKeepsTheRunsErrorOrItsExitCode) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    Wizard w;
    wizard_open(w, p.context(), false);
    set_disc(w, 0, p.disc("e.iso", R"({"kvr1996": {"events": [{"event": "error", "message": "Lesefehler"}], "code": 2}})"));
    // Slot 1 asks for kvr2000 first, so that is the id this plan must answer. The run sends no
    // error event, and the message is then made from the exit code: 7 becomes "Exit 7".
    set_disc(w, 1, p.disc("x.iso", R"({"kvr2000": {"code": 7}})"));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::CheckFailed);
    EXPECT_EQ(w.slots[0].message, "Lesefehler");
    EXPECT_EQ(w.slots[1].status, DiscStatus::CheckFailed);
    EXPECT_EQ(w.slots[1].message, "Exit 7");
}

TEST(WizardDiscs, SlotRulesBeforeAnyCheck) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    Wizard w;
    wizard_open(w, p.context(), false);
    // These cases are decided inside set_disc without a child process, which is why the status is
    // read at once and nothing is pumped.
    set_disc(w, 0, p / "no-such.cue");
    EXPECT_EQ(w.slots[0].status, DiscStatus::NotFound);
    set_disc(w, 0, p.root());  // a folder is no image
    EXPECT_EQ(w.slots[0].status, DiscStatus::NotFound);
    // The second argument is real CHD content here, not a plan, and the suffix is in capitals.
    // Such an image is put off as Deferred instead of being handed to the verifier.
    set_disc(w, 1, p.disc("spiel.CHD", test::chd_v5_image()));
    EXPECT_EQ(w.slots[1].status, DiscStatus::Deferred);
    EXPECT_FALSE(w.slots[1].check);
    set_disc(w, 1, "");
    EXPECT_EQ(w.slots[1].status, DiscStatus::None);
    EXPECT_TRUE(w.slots[1].path.empty());
}

TEST(WizardDiscs, ANewFileWhileACheckRunsReplacesItAndTheOldResultNeverArrives) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    Wizard w;
    wizard_open(w, p.context(), false);
    // The first image would be recognised, but only once its gate opens.
    set_disc(w, 0, p.disc("old.iso", R"({"kvr1996": {"code": 0, "result": true, "gate": "old", "marker": "old-ended"}})"));
    // The old check must be running at this point, or the next call would replace nothing and the
    // test would pass without testing anything.
    ASSERT_TRUE(w.slots[0].check);
    set_disc(w, 0, p.disc("new.iso", kSecondGameDisc));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::WrongGame);
    p.open_gate("old");
    // There is no condition to wait for, since the point is that nothing changes. The repeated
    // updates give a result of the old check the chance to arrive; it would turn the slot to
    // Recognized.
    for (int i = 0; i < 50; ++i) wizard_update(w);
    EXPECT_EQ(w.slots[0].status, DiscStatus::WrongGame);
    EXPECT_FALSE(p.exists("old-ended"));  // the old check was ended, not left running
}

TEST(WizardDiscs, AFailedCheckIsRetriedOnEnteringTheDiscPage) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    Wizard w;
    wizard_open(w, p.context(), false);
    // wizard_open has filled in the interpreter command. It is kept so that it can be put back
    // below, as if Python had been found later.
    const std::vector<std::string> python = w.python;
    w.python.clear();
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    EXPECT_EQ(w.slots[0].status, DiscStatus::CheckFailed);
    EXPECT_EQ(w.slots[0].message, "Python nicht gefunden");
    // Python turned up (downloaded, or installed and found again).
    w.python = python;
    // No second set_disc is needed: entering the page starts the check again for a slot that
    // failed, using the path it still holds.
    wizard_goto(w, WizardStep::Discs);
    EXPECT_EQ(w.slots[0].status, DiscStatus::Checking);
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);
}

TEST(WizardDiscs, UnknownImageBuildsOnlyWhenAcceptedAndThenSkipsTheHashCheck) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    p.plan("build", R"({"code": 0, "result": true})");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    set_disc(w, 0, p.disc("u.iso", kUnknownDisc));
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    ASSERT_EQ(w.slots[0].status, DiscStatus::UnknownImage);
    EXPECT_FALSE(build_enabled(w));
    // The action is applied although build_enabled is false, to show that wizard_apply refuses it
    // too and does not rely on a disabled button.
    wizard_apply(w, {WizardAction::Build});
    EXPECT_EQ(w.step, WizardStep::Discs);
    w.slots[0].accept = true;  // "Trotzdem versuchen"
    // accept was set directly on the slot, which runs none of the wizard's own code, so the root
    // check is brought up to date before build_enabled is asked again.
    refresh_root_check(w);
    EXPECT_TRUE(build_enabled(w));
    wizard_apply(w, {WizardAction::Build});
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    EXPECT_NE(test::read_file(p / "plan/build.argv.json").find("\"--skip-hash-check\""), std::string::npos);
}

TEST(WizardFlow, BuildRequestCarriesTheSettings) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", kAllThere);
    p.plan("build", R"({"code": 0, "result": true})");
    const std::string bios = p.disc("scph.bin", "bios");
    Wizard w;
    open_at_tools(w, p);
    wizard_apply(w, {WizardAction::Next});
    const std::string disc = p.disc("b.iso", kSecondGameDisc);
    set_disc(w, 1, disc);
    ASSERT_TRUE(pump(w, [&] { return checks_idle(w); }));
    w.bios = bios;
    // Index 1 turns into "--build-type dev" in the expected arguments, while index 0 in the second
    // half adds no option.
    w.build_type_index = 1;
    w.jobs = 3;
    wizard_apply(w, {WizardAction::Build});
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    const std::string r = p.root();
    // The file is compared as a whole, so the order of the arguments and the spacing of the JSON
    // list count as well: disc, install folder, fixed switches, then the settings. Slot 0 is empty
    // and adds no "--kvr1996".
    const std::string expected = "[\"--kvr2000\", \"" + disc + "\", \"--install\", \"" + r +
                                 "/play\", \"--no-launcher\", \"--json-progress\", \"--stop-on-stdin-eof\", "
                                 "\"--jobs\", \"3\", \"--build-type\", \"dev\", \"--bios\", \"" + bios + "\"]";
    EXPECT_EQ(test::read_file(p / "plan/build.argv.json"), expected);

    // All cores (0) and release add nothing.
    w.step = WizardStep::Build;
    // The slider at its top end, 8 of 8, stands for all cores and gives 0, for which no "--jobs"
    // is passed.
    w.jobs = jobs_from_slider(8, 8);
    w.build_type_index = 0;
    w.bios.clear();
    // This must reset build_finished from the first run. Otherwise the pump would return at once
    // and the argument file read below would still be the old one, with "--jobs" in it.
    start_build(w);
    ASSERT_TRUE(pump(w, [&] { return w.build_finished; }));
    const std::string plain = test::read_file(p / "plan/build.argv.json");
    EXPECT_EQ(plain.find("--jobs"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("--build-type"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("--bios"), std::string::npos) << plain;
}

// ---------------------------------------------------------------------------
// Tools

TEST(WizardTools, MissingToolsAndTheOutcomeOfTheCheck) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    // events counts the missing-tool events alone, so log and error events leave it unchanged.
    // next follows the blocking flag and not just the exit code: a blocking tool keeps the page
    // shut even when the script exits with 0, while a mere hint lets it pass.
    struct Case {
        const char* name;
        const char* plan;
        std::size_t events;
        std::string error;
        ToolsStatus status;
        bool next;
    };
    const Case cases[] = {
        {"all there", kAllThere, 0, "", ToolsStatus::AllThere, true},
        {"hint only",
         R"({"events": [{"event": "missing", "id": "cmake", "name": "CMake", "blocking": false, "hint": "h"},
                        {"event": "log", "message": "nicht gezählt"}], "code": 0, "result": true})",
         1, "", ToolsStatus::AllThere, true},
        {"blocking",
         R"({"events": [{"event": "missing", "id": "cc", "name": "C-Compiler", "blocking": true, "hint": "apt"}],
             "code": 2, "result": true})",
         1, "", ToolsStatus::None, false},
        {"blocking with exit 0",
         R"({"events": [{"event": "missing", "id": "cc", "name": "C-Compiler", "blocking": true, "hint": "apt"}]
             , "code": 0, "result": true})",
         1, "", ToolsStatus::None, false},
        {"check crashes without a word", R"({"code": 4})", 0, "keine Ausgabe", ToolsStatus::CheckFailed, false},
        {"check reports its error", R"({"events": [{"event": "error", "message": "kaputt"}], "code": 4})", 0,
         "kaputt", ToolsStatus::CheckFailed, false},
    };
    for (const Case& c : cases) {
        // The plan has to be in place before the wizard is opened, because open_at_tools starts
        // the check and waits for its end.
        p.plan("check", c.plan);
        Wizard w;
        open_at_tools(w, p);
        EXPECT_EQ(w.tool_events.size(), c.events) << c.name;
        EXPECT_EQ(w.tools_error, c.error) << c.name;
        // A check that ran properly and found a blocking tool gives None, even with exit 2.
        // CheckFailed is for a run that broke off, with its own error text or, if it said nothing,
        // "keine Ausgabe".
        EXPECT_EQ(tools_status(w), c.status) << c.name;
        EXPECT_EQ(tools_next_enabled(w), c.next) << c.name;
    }
}

TEST(WizardTools, ToolchainDownloadEndsInANewCheckOrInItsError) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    p.plan("check", R"({"events": [{"event": "missing", "id": "toolchain", "name": "Werkzeugpaket", "blocking": true,
        "download": {"url": "file:///x/t.zip", "size": 1200, "sha256": "ab"}}], "code": 2, "result": true})");
    Wizard w;
    open_at_tools(w, p);
    ASSERT_EQ(w.tool_events.size(), 1u);
    EXPECT_TRUE(toolchain_missing(w));
    EXPECT_FALSE(tools_next_enabled(w));

    // Exit 5 without an error event.
    p.plan("fetch", R"({"events": [{"event": "progress", "done": 600, "total": 1200}], "code": 5})");
    wizard_apply(w, {WizardAction::DownloadToolchain});
    EXPECT_TRUE(w.toolchain_fetch);
    // A download counts as busy, though neither a tool check nor a build is running.
    EXPECT_TRUE(wizard_busy(w));
    ASSERT_TRUE(pump(w, [&] { return !w.toolchain_fetch; }));
    EXPECT_EQ(w.fetch_error, "Download fehlgeschlagen (Exit 5)");
    // The last progress event stays readable after the failure: 600 of 1200, so half of the
    // package had arrived.
    EXPECT_EQ(w.fetch_done, 600);
    EXPECT_EQ(w.fetch_total, 1200);
    // A failed download changes nothing about the installed tools, so it must not start a new
    // check.
    EXPECT_FALSE(w.tools_check);

    // The next one fails with its own words.
    p.plan("fetch", R"({"events": [{"event": "error", "message": "Prüfsumme falsch"}], "code": 1, "result": true})");
    wizard_apply(w, {WizardAction::DownloadToolchain});
    // The message of the previous attempt is dropped when the new download starts, not when it
    // ends.
    EXPECT_TRUE(w.fetch_error.empty());
    ASSERT_TRUE(pump(w, [&] { return !w.toolchain_fetch; }));
    EXPECT_EQ(w.fetch_error, "Prüfsumme falsch");

    // Exit 0: a new tool check runs, and now finds everything.
    p.plan("fetch", R"({"code": 0, "result": true})");
    // Replaced before the download starts, because the wizard launches the new check by itself
    // during the pump; a plan written after that could come too late.
    p.plan("check", kAllThere);
    wizard_apply(w, {WizardAction::DownloadToolchain});
    ASSERT_TRUE(pump(w, [&] { return !w.toolchain_fetch; }));
    EXPECT_TRUE(w.fetch_error.empty());
    // The update that clears the finished download must also start the check. The pump stops as
    // soon as toolchain_fetch is gone, so a check begun one update later would be missed here.
    EXPECT_TRUE(w.tools_check);
    // tools_done was true from the first check and has to be reset when the new one starts; else
    // this would return at once and the toolchain would still be listed as missing.
    ASSERT_TRUE(pump(w, [&] { return w.tools_done; }));
    EXPECT_FALSE(toolchain_missing(w));
    EXPECT_TRUE(tools_next_enabled(w));
}

TEST(WizardTools, WithoutPythonNothingStartsAndWeiterStaysDisabled) {
    ScriptedProject p;
    REQUIRE_PYTHON(p);
    Wizard w;
    wizard_open(w, p.context(), false);
    // Cleared after opening, because wizard_open sets the command itself. An empty command means
    // that no start is even attempted.
    w.python.clear();
    wizard_goto(w, WizardStep::Tools);
    EXPECT_FALSE(w.tools_check);
    EXPECT_FALSE(tools_next_enabled(w));
    EXPECT_FALSE(wizard_busy(w));
}

TEST(WizardTools, ACheckThatCannotStartLeavesNoProcess) {
    ScriptedProject p;
    Wizard w;
    wizard_open(w, p.context(), false);
    // In contrast to the test before, there is a command, so the start is attempted and fails.
    // That needs no Python on the machine, hence no REQUIRE_PYTHON.
    w.python = {p / "no-such-interpreter"};
    wizard_goto(w, WizardStep::Tools);
    EXPECT_FALSE(w.tools_check);
    EXPECT_FALSE(w.tools_done);
    // The failed start leaves the status at NotStarted rather than CheckFailed, which the tools
    // page uses for a check that ran and broke off.
    EXPECT_EQ(tools_status(w), ToolsStatus::NotStarted);
    set_disc(w, 0, p.disc("a.iso", kFirstGameDisc));
    EXPECT_EQ(w.slots[0].status, DiscStatus::CheckFailed);
    EXPECT_NE(w.slots[0].message.find("lässt sich nicht starten"), std::string::npos) << w.slots[0].message;
    EXPECT_FALSE(w.slots[0].check);
    // Called directly, without the page or a usable disc. The failed start must be reported within
    // the call as a finished build with exit 1 and an error text, since there is no process whose
    // end could report it later.
    start_build(w);
    EXPECT_FALSE(w.build);
    EXPECT_TRUE(w.build_finished);
    EXPECT_EQ(w.build_exit, 1);
    EXPECT_NE(w.build_error.find("lässt sich nicht starten"), std::string::npos);
}

}  // namespace
}  // namespace kvr
