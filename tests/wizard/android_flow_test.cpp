// The Android wizard's frame update, driven by scripted event streams: the
// project's tools/kvr_android.py is a stand-in that plays a scenario, each
// command a real child process. Needs python3 on PATH (as the flow does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "wizard/android_harness.h"
#include "wizard/android_page_rules.h"

namespace kvr {
namespace {

using nlohmann::json;
using test::AndroidStage;
using test::ev;
using test::frames_until;
using test::result;
using test::run_of;
using Calls = std::vector<std::vector<std::string>>;

// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body itself
// and comes first, before a stage is built or a child process starts.
#define REQUIRE_PYTHON() \
    if (kIsWindows) GTEST_SKIP() << "the flow runs the script with python3 from PATH"

// A bare list of events, not a run: callers wrap it with run_of(kMissingAll, 2) or pick single
// entries by index, so the order licence, SDK, SDL3 matters. The licence has no download and adds
// nothing to the size. The other two sum to 1,600,000 bytes, which the button shows as 2 MB; SDL3
// alone, 600,000 bytes, shows as 1 MB.
const json kMissingAll = json::array({
    ev("missing", {{"id", "android-license"}, {"name", "Lizenz"}, {"hint", "lesen"}, {"blocking", true}}),
    ev("missing", {{"id", "android-sdk"}, {"name", "SDK"}, {"hint", "h"}, {"blocking", true},
                   {"download", {{"url", "file:///sdk.zip"}, {"size", 1000000}}}}),
    ev("missing", {{"id", "sdl3-source"}, {"name", "SDL3"}, {"hint", "h"}, {"blocking", true},
                   {"download", {{"url", "file:///sdl3.zip"}, {"size", 600000}}}}),
    result(2),
});
// Already a list of runs, the form a scenario takes for each command, so it is passed as it is;
// kLicense[0] gives the one run inside.
const json kLicense =
    json::array({run_of({ev("license", {{"message", "Lizenztext"}, {"sha1", "abc123"}}), result(0)}, 0)});
// A single run, unlike kLicense, so callers put it into json::array. Its SDK path lies outside the
// stage's project, which makes it an SDK of the machine.
const json kReady = run_of({ev("sdk", {{"path", "/opt/sdk"}}), result(0)}, 0);

// An opened wizard on a stage with one game set up.
struct Opened {
    // Order matters: the wizard declines to open without a game, and opening it starts the first
    // check, so both the game and the scenario must be in place before android_open.
    explicit Opened(const json& scenario) {
        stage.set_up_game("kvr1996", stage.disc("a.iso"));
        stage.scenario(scenario);
        android_open(w, stage.context());
    }
    // Declared before the wizard because members are destroyed in reverse: the wizard and its
    // process handles go first, while the stage still exists.
    AndroidStage stage;
    AndroidWizard w;
};

// check_done alone is too early to look at results: a check that reports a missing licence is
// followed by a licence request, and a download queue by another check. Build, device search and
// install have their own handles and are not covered here.
bool tools_idle(const AndroidWizard& w) { return !w.check_proc && !w.license_proc && !w.fetch_proc; }

TEST(AndroidFlow, OpensOnlyWithPythonAndAGame) {
    REQUIRE_PYTHON();
    {
        AndroidStage stage;  // no disc.cfg at all
        AndroidWizard w;
        test::LogCapture log;
        android_open(w, stage.context());
        EXPECT_FALSE(w.active);
        EXPECT_FALSE(android_busy(w));
        EXPECT_TRUE(log.lines().empty());
    }
    {
        // With an empty scenario the check still runs and ends. As it reports no missing licence,
        // no licence request follows and the call list holds the check alone.
        Opened o(json::object());
        EXPECT_TRUE(o.w.active);
        EXPECT_EQ(o.w.step, AndroidStep::Tools);
        EXPECT_TRUE(o.w.check_proc);
        EXPECT_EQ(o.w.games.size(), 1u);
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done; }));
        EXPECT_EQ(o.stage.calls(), (Calls{{"check"}}));
    }
}

// Calls load_games directly on a wizard that only knows its root, so no script runs and only the
// reading of disc.cfg is tested.
TEST(AndroidFlow, GamesFromDiscCfg) {
    REQUIRE_PYTHON();
    AndroidStage stage;
    const std::string kept = stage.disc("da.iso");
    const std::string gone = stage.disc("weg.iso");
    // disc() has made the file; deleting it leaves a path that disc.cfg can name but that leads
    // nowhere.
    std::filesystem::remove(fs_path(gone));
    stage.set_up_game("kvr1996", kept + "  \r");  // trailing spaces and CR are trimmed
    stage.set_up_game("kvr2000", gone + " \r");   // a disc that vanished since the PC setup
    AndroidWizard w;
    w.root = stage.root;
    android_flow::load_games(w);
    ASSERT_EQ(w.games.size(), 2u);
    EXPECT_EQ(w.games[0].id, "kvr1996");
    EXPECT_EQ(w.games[0].title, "Kalvaro");
    EXPECT_EQ(w.games[0].disc, kept);
    EXPECT_TRUE(w.games[0].has_disc);
    // The path is kept even though the disc is gone, because the message below has to name it.
    EXPECT_EQ(w.games[1].disc, gone);
    EXPECT_FALSE(w.games[1].has_disc);
    EXPECT_EQ(android_flow::disc_missing_text(w.games[1]), "Disc fehlt (" + gone + "), wird nicht gebaut");
    EXPECT_GT(w.free_bytes, 0u);
    // An empty first line is no disc either.
    stage.set_up_game("kvr2000", "");
    android_flow::load_games(w);
    EXPECT_FALSE(w.games[1].has_disc);
}

TEST(AndroidFlow, CheckOutcomes) {
    REQUIRE_PYTHON();
    // `exit` and `error` are what the wizard should hold afterwards, not what the script returns:
    // in "exit 0 without result" the process ends with 0 and check_exit must still be 1.
    struct Case {
        const char* what;
        json check;
        int exit;
        std::string error;
        bool sdk_private;
    };
    // The table is built before any stage exists, so the project root is a placeholder that the
    // loop below fills in for each case.
    const std::string own = "@ROOT@/.tools/android";
    // sdk_private stays true unless an sdk event names a path that differs from the project's own
    // as text, so a trailing slash is enough to turn it false. A run that ends without a result
    // event counts as failed even with exit 0, while exit 2 with blocking items leaves check_error
    // empty.
    const Case cases[] = {
        {"all there, the project's own SDK", run_of({ev("sdk", {{"path", own}}), result(0)}, 0), 0, "", true},
        {"an SDK of the machine", kReady, 0, "", false},
        {"no sdk event", run_of({result(0)}, 0), 0, "", true},
        {"own SDK with a trailing slash is another text", run_of({ev("sdk", {{"path", own + "/"}}), result(0)}, 0), 0,
         "", false},
        {"failed without a blocking report", run_of({ev("error", {{"message", "kaputt"}}), result(4)}, 4), 4, "kaputt",
         true},
        {"failed silently", run_of(json::array(), 4), 4, "Prüfung ohne Ergebnis", true},
        {"exit 0 without result", run_of(json::array(), 0), 1, "Prüfung ohne Ergebnis", true},
        {"blocking item: no failure of the check", run_of(kMissingAll, 2), 2, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AndroidStage stage;
        stage.set_up_game("kvr1996", stage.disc("a.iso"));
        std::string dump = c.check.dump();
        // Replaces in the serialised text, so the placeholder is found at any depth of the run; 6
        // is the length of "@ROOT@". The search starts over after each replacement and ends when
        // no placeholder is left.
        for (size_t at; (at = dump.find("@ROOT@")) != std::string::npos;) dump.replace(at, 6, stage.root);
        stage.scenario({{"check", json::array({json::parse(dump)})}, {"license", kLicense}});
        AndroidWizard w;
        android_open(w, stage.context());
        // Waits for tools_idle too, because the blocking case goes on to request the licence after
        // its check is done.
        ASSERT_TRUE(frames_until(w, [&] { return w.check_done && tools_idle(w); }));
        EXPECT_EQ(w.check_exit, c.exit);
        EXPECT_EQ(w.check_error, c.error);
        EXPECT_EQ(w.sdk_private, c.sdk_private);
        // Only a check that ended with 0 opens the way to the next page; a blocking report (2)
        // holds it shut although it carries no error text.
        EXPECT_EQ(android_flow::tools_next_enabled(w), c.exit == 0);
    }
}

TEST(AndroidFlow, LicenceTextIsRequestedOnceAndNothingIsFetchedBeforeTheClick) {
    REQUIRE_PYTHON();
    Opened o({{"check", json::array({run_of(kMissingAll, 2)})}, {"license", kLicense}});
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    EXPECT_EQ(o.w.license_text, "Lizenztext");
    EXPECT_EQ(o.w.license_sha1, "abc123");
    EXPECT_EQ(o.w.missing.size(), 3u);
    // More frames and a second check: the text is there, it is not asked again.
    for (int i = 0; i < 20; ++i) android_flow::frame_update(o.w);
    // A new check reports the same missing licence again, which would be the occasion for a second
    // request if the text were not already held.
    android_flow::start_check(o.w);
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    EXPECT_EQ(o.stage.calls(), (Calls{{"check"}, {"license"}, {"check"}}));
    EXPECT_TRUE(android_flow::download_enabled(o.w));
    EXPECT_EQ(android_flow::download_label(o.w), "Lizenz annehmen und herunterladen (2 MB)");
}

TEST(AndroidFlow, FailedLicenceRequestIsRetriedAfterTheNextCheck) {
    REQUIRE_PYTHON();
    // The first licence request fails and the second succeeds; the runs of a list are played in
    // the order of the calls.
    Opened o({{"check", json::array({run_of(kMissingAll, 2)})},
              {"license", json::array({run_of({ev("error", {{"message", "Lizenz weg"}}), result(1)}, 1),
                                       kLicense[0]})}});
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    EXPECT_EQ(o.w.license_error, "Lizenz weg");
    EXPECT_FALSE(android_flow::download_enabled(o.w)) << "no SHA-1, nothing to accept";
    android_flow::start_check(o.w);
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    // The old error must go when the retry succeeds, or the page would show it next to a valid
    // licence text.
    EXPECT_EQ(o.w.license_error, "");
    EXPECT_EQ(o.w.license_sha1, "abc123");
}

TEST(AndroidFlow, DownloadQueueOrder) {
    REQUIRE_PYTHON();
    struct Case {
        const char* what;
        std::vector<int> missing;  // indexes into kMissingAll
        // Only the calls made by the queue; the checks around it and the licence request are added
        // in the loop.
        Calls steps;
        std::string label;
    };
    const Case cases[] = {
        {"licence, SDK and SDL3", {0, 1, 2},
         {{"accept-license", "--sha1", "abc123"}, {"fetch", "android"}, {"fetch", "sdl3"}},
         "Lizenz annehmen und herunterladen (2 MB)"},
        {"SDK and SDL3", {1, 2}, {{"fetch", "android"}, {"fetch", "sdl3"}}, "Herunterladen (2 MB)"},
        {"only SDL3", {2}, {{"fetch", "sdl3"}}, "Herunterladen (1 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json lines = json::array();
        for (int i : c.missing) lines.push_back(kMissingAll[static_cast<size_t>(i)]);
        // The indexes pick single events and leave out the result at the end of kMissingAll, so
        // the run needs its own; without it the check would count as failed.
        lines.push_back(result(2));
        Opened o({{"check", json::array({run_of(lines, 2), kReady})}, {"license", kLicense}});
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
        EXPECT_EQ(android_flow::download_label(o.w), c.label);
        android_flow::start_downloads(o.w);
        // start_downloads starts its first step within the call, so tools_idle is false from here
        // until the queue and its closing check are through.
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
        Calls expected{{"check"}};
        // Index 0 is the licence event. Only then does the wizard ask for the text, and it does so
        // after the check and before the queue's first step.
        if (c.missing.front() == 0) expected.push_back({"license"});
        expected.insert(expected.end(), c.steps.begin(), c.steps.end());
        expected.push_back({"check"});  // the queue ends with a new check
        EXPECT_EQ(o.stage.calls(), expected);
        EXPECT_EQ(o.w.fetch_error, "");
        EXPECT_EQ(o.w.check_exit, 0);
    }
}

TEST(AndroidFlow, FailingStepStopsTheQueueAndChecksAgain) {
    REQUIRE_PYTHON();
    struct Case {
        const char* what;
        json fetch;
        std::string error;
    };
    // The script's own message wins; without one the text names the exit code. Exit 0 without a
    // result event is treated as 1, hence "(Exit 1)" in the last case.
    const Case cases[] = {
        {"with an error event", run_of({ev("error", {{"message", "Prüfsumme passt nicht"}}), result(1)}, 1),
         "Prüfsumme passt nicht"},
        {"silently", run_of(json::array(), 5), "Download fehlgeschlagen (Exit 5)"},
        {"exit 0 without result", run_of(json::array(), 0), "Download fehlgeschlagen (Exit 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A key may include the first argument: "fetch android" scripts that step alone and would
        // leave a fetch of sdl3 at its default.
        Opened o({{"check", json::array({run_of(kMissingAll, 2)})}, {"license", kLicense},
                  {"fetch android", json::array({c.fetch})}});
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
        android_flow::start_downloads(o.w);
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
        // No fetch of sdl3 appears: the failed step drops what still waits, and the closing check
        // runs all the same.
        EXPECT_EQ(o.stage.calls(), (Calls{{"check"}, {"license"}, {"accept-license", "--sha1", "abc123"},
                                          {"fetch", "android"}, {"check"}}));
        EXPECT_EQ(o.w.fetch_error, c.error);
        EXPECT_TRUE(o.w.fetch_queue.empty());
        // Tells a failure from a cancel, since both empty the queue and end in a new check.
        EXPECT_FALSE(o.w.fetch_cancelled);
    }
}

TEST(AndroidFlow, RefusedAcceptanceLoadsTheLicenceAgain) {
    REQUIRE_PYTHON();
    // The text changed on disk after it was shown: the script refuses the old SHA-1.
    Opened o({{"check", json::array({run_of(kMissingAll, 2)})},
              {"license", json::array({kLicense[0], run_of({ev("license", {{"message", "Neuer Text"}, {"sha1", "neu"}}),
                                                             result(0)},
                                                            0)})},
              {"accept-license", json::array({run_of({ev("error", {{"message", "SHA-1 passt nicht"}}), result(1)}, 1),
                                              run_of({result(0)}, 0)})}});
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    android_flow::start_downloads(o.w);
    // The refusal is followed by a check and then a new licence request, so the wait also asks for
    // the new SHA-1; the old one is held until that request has been read.
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w) && o.w.license_sha1 == "neu"; }));
    EXPECT_EQ(o.w.fetch_error, "SHA-1 passt nicht");
    EXPECT_EQ(o.w.license_text, "Neuer Text");
    android_flow::start_downloads(o.w);
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    const Calls calls = o.stage.calls();
    // Looks for the one call that matters instead of comparing the whole list, which also holds
    // the refused attempt and the checks and downloads around it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"accept-license", "--sha1", "neu"}),
              calls.end());
}

TEST(AndroidFlow, ProgressAndCancel) {
    REQUIRE_PYTHON();
    // Half of the total gives the fraction 0.5, while the text rounds to whole megabytes: 1.5
    // becomes 2, hence "2 / 3 MB".
    const json progress = ev("progress", {{"id", "android-sdk"}, {"done", 1500000}, {"total", 3000000}});
    // "hang" keeps the fetch alive after its progress line, so the cancel below meets a running
    // process.
    Opened o({{"check", json::array({run_of(kMissingAll, 2)})}, {"license", kLicense},
              {"fetch android", json::array({{{"lines", {progress}}, {"hang", true}}})}});
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    android_flow::start_downloads(o.w);
    // The label comes from the progress event, so this wait proves that the event was read before
    // the numbers are compared.
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.fetch_label == "android-sdk"; }));
    EXPECT_EQ(o.w.fetch_done, 1500000);
    EXPECT_EQ(o.w.fetch_total, 3000000);
    EXPECT_EQ(android_flow::fetch_text(o.w), "android-sdk: 2 / 3 MB");
    EXPECT_FLOAT_EQ(android_flow::fetch_fraction(o.w), 0.5f);
    EXPECT_FALSE(android_flow::tools_row_enabled(o.w));
    // The queue holds only steps not yet started: the licence is accepted and the SDK step is
    // running, which leaves one.
    EXPECT_EQ(o.w.fetch_queue.size(), 1u);  // SDL3 still waits

    // Flag and queue change within the call; the process itself is gone only after further frames,
    // so the wait comes after these two checks.
    android_flow::cancel_downloads(o.w);
    EXPECT_TRUE(o.w.fetch_cancelled);
    EXPECT_TRUE(o.w.fetch_queue.empty());
    ASSERT_TRUE(frames_until(o.w, [&] { return !o.w.fetch_proc && o.w.check_done && tools_idle(o.w); }));
    EXPECT_EQ(o.w.fetch_error, "") << "a cancel is no failure";
    EXPECT_TRUE(o.w.fetch_cancelled);
    // count() goes by the first word of a call, so a fetch of either component would be counted.
    EXPECT_EQ(o.stage.count("fetch"), 1) << "the SDL3 step never ran";
    EXPECT_EQ(o.stage.calls().back(), (std::vector<std::string>{"check"}));
}

TEST(AndroidFlow, ScriptThatCannotStart) {
    REQUIRE_PYTHON();
    Opened o({{"check", json::array({run_of(kMissingAll, 2)})}, {"license", kLicense}});
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    // Swapped only after the opening check, which needs the real python. From here each start
    // fails within the call itself, so the results are read without running a frame.
    o.w.python = {o.stage.root + "/kein-python"};
    android_flow::start_downloads(o.w);
    EXPECT_EQ(o.w.fetch_error, android_flow::kStartFailed);
    EXPECT_TRUE(o.w.fetch_queue.empty());
    EXPECT_FALSE(o.w.fetch_proc);
    android_flow::start_build(o.w);
    // A build that could not start must still count as finished, with exit 1, or the page would
    // wait for a process that does not exist.
    EXPECT_TRUE(o.w.build_finished);
    EXPECT_EQ(o.w.build_exit, 1);
    EXPECT_EQ(o.w.build_error, android_flow::kStartFailed);
    android_flow::start_check(o.w);
    EXPECT_EQ(o.w.check_error, android_flow::kStartFailed);
    EXPECT_FALSE(android_busy(o.w));
}

// A build whose events the scenario gives; the wizard on its build page.
struct Building : Opened {
    // Takes the list of runs for "build", one for each start. The opening check is played to its
    // end first, so that its calls come before the build's in the call list. android_goto then
    // loads the games from disc.cfg.
    explicit Building(json build_runs) : Opened({{"check", json::array({kReady})}, {"build", std::move(build_runs)}}) {
        frames_until(w, [&] { return w.check_done && tools_idle(w); });
        android_goto(w, AndroidStep::Build);
    }
    bool build_ends() {
        // Relies on start_build and the retry clearing build_finished, so that a second call waits
        // for the new run and not for the one before.
        return frames_until(w, [&] { return w.build_finished; });
    }
};

TEST(AndroidFlow, LogKeepsTheLast500Lines) {
    REQUIRE_PYTHON();
    json lines = json::array();
    for (int i = 1; i <= 600; ++i) lines.push_back(ev("log", {{"message", "Zeile " + std::to_string(i)}}));
    // A line that is no event is kept in the log as it came, so plain output of the tools is not
    // lost.
    lines.push_back("ein Text ohne Ereignis");
    lines.push_back(ev("error", {{"message", "zuletzt"}}));
    lines.push_back(result(1));
    Building b(json::array({run_of(lines, 1)}));
    android_flow::start_build(b.w);
    ASSERT_TRUE(b.build_ends());
    // 600 log lines, the plain text and the error make 602; the result event adds none. Keeping
    // 500 drops the first 102, so the log starts at "Zeile 103" and index 497 holds 103 + 497 =
    // 600.
    ASSERT_EQ(b.w.log.size(), 500u);
    EXPECT_EQ(b.w.log.front(), "Zeile 103");
    EXPECT_EQ(b.w.log[497], "Zeile 600");
    EXPECT_EQ(b.w.log[498], "ein Text ohne Ereignis");
    EXPECT_EQ(b.w.log.back(), "zuletzt");
    EXPECT_EQ(b.w.build_error, "zuletzt");
    EXPECT_EQ(b.w.step, AndroidStep::Build);
    // The wizard writes no log file of its own; the runner's is the build's output.
    EXPECT_TRUE(test::read_file(b.stage.root + "/play/android/build.log").find("Zeile 1\"") != std::string::npos);
}

TEST(AndroidFlow, PhasesHandOverBetweenGames) {
    REQUIRE_PYTHON();
    const json lines = json::array({
        ev("phase", {{"game", "kvr1996"}, {"phase", "build"}}),
        ev("progress", {{"game", "kvr1996"}, {"phase", "build"}, {"done", 3}, {"total", 10}}),
        ev("skip", {{"game", "kvr2000"}, {"reason", "Disc fehlt"}}),
        ev("phase", {{"game", "kvr2000"}, {"phase", "generate"}}),
        ev("progress", {{"game", "fremd"}, {"done", 9}, {"total", 9}}),
        result(1),
    });
    Building b(json::array({run_of(lines, 1)}));
    // Added after the wizard was opened, so its list still has one game until the next page change
    // reads disc.cfg again.
    b.stage.set_up_game("kvr2000", b.stage.disc("b.iso"));
    android_goto(b.w, AndroidStep::Build);  // reloads: both games now
    ASSERT_EQ(b.w.games.size(), 2u);
    android_flow::start_build(b.w);
    ASSERT_TRUE(b.build_ends());
    EXPECT_EQ(b.w.games[0].phase, "done") << "a new phase of the other game ends this one's";
    EXPECT_EQ(b.w.games[0].done, 3);
    // The build failed, so the phase that was running stays as it was; only success or a phase of
    // another game turns it into "done".
    EXPECT_EQ(b.w.games[1].phase, "generate");
    // The progress event for "fremd" names a game not in the list and must touch neither entry.
    EXPECT_EQ(b.w.games[1].done, 0);
    // Phase and skip events each leave a line marked "==", progress events none.
    EXPECT_EQ(std::vector<std::string>(b.w.log.begin(), b.w.log.end()),
              (std::vector<std::string>{"== kvr1996: build", "== kvr2000: übersprungen (Disc fehlt)",
                                        "== kvr2000: generate"}));
}

TEST(AndroidFlow, ChecksumMismatchOffersRetryAndKeepsSkipping) {
    REQUIRE_PYTHON();
    // Exit 3 is the code that makes the wizard offer a build without the disc check.
    const json refused = run_of({ev("error", {{"message", "Disc passt nicht"}}), result(3)}, 3);
    Building b(json::array({refused}));
    android_flow::start_build(b.w);
    ASSERT_TRUE(b.build_ends());
    EXPECT_EQ(b.w.build_exit, 3);
    EXPECT_EQ(b.w.build_error, "Disc passt nicht");
    EXPECT_TRUE(android_flow::offer_hash_retry(b.w));

    android_flow::retry_build_without_hash_check(b.w);  // "Trotzdem versuchen"
    // The retry clears the flag within the call; otherwise build_ends would return on the result
    // of the refused build.
    EXPECT_FALSE(b.w.build_finished);
    ASSERT_TRUE(b.build_ends());
    EXPECT_EQ(b.w.build_exit, 3);
    EXPECT_FALSE(android_flow::offer_hash_retry(b.w)) << "no second offer once skipping";
    android_flow::start_build(b.w);  // "Erneut bauen"
    ASSERT_TRUE(b.build_ends());
    // start_build itself passes the option once the retry has set it, so the third build skips the
    // check too although nobody asked again.
    EXPECT_EQ(b.stage.calls(), (Calls{{"check"}, {"build"}, {"build", "--skip-hash-check"},
                                      {"build", "--skip-hash-check"}}));
    // Opening the wizard again forgets it.
    android_open(b.w, b.stage.context());
    EXPECT_FALSE(b.w.skip_hash_check);
}

TEST(AndroidFlow, SuccessfulBuildGoesToThePhonePage) {
    REQUIRE_PYTHON();
    const json lines = json::array({
        ev("phase", {{"game", "kvr1996"}, {"phase", "android"}}),
        ev("apk", {{"path", "/wo/auch/immer.apk"}}),
        result(0),
    });
    // The run ends with 0 and a result, and that alone moves the wizard on to the phone page; no
    // android_goto follows.
    Building b(json::array({run_of(lines, 0)}));
    b.stage.set_up_game("kvr2000", b.stage.root + "/weg.iso");  // no disc: not built, phase stays empty
    android_goto(b.w, AndroidStep::Build);
    // Capture starts after the move to the build page, so the only line expected is the one for
    // the phone page.
    test::LogCapture log;
    android_flow::start_build(b.w);
    // Checked before any frame runs: start_build makes the output folder itself.
    EXPECT_TRUE(std::filesystem::is_directory(fs_path(b.stage.root + "/play/android")));
    ASSERT_TRUE(b.build_ends());
    EXPECT_EQ(b.w.step, AndroidStep::Phone);
    EXPECT_EQ(b.w.apk_path, "/wo/auch/immer.apk");
    // The path is handed on as the apk event gave it.
    EXPECT_EQ(android_flow::apk_file(b.w), "/wo/auch/immer.apk");
    // No later phase event closes this one; the successful end of the build does. The game without
    // a disc had no phase to close.
    EXPECT_EQ(b.w.games[0].phase, "done");
    EXPECT_EQ(b.w.games[1].phase, "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"kvr-collection: Android: Seite Aufs Handy"}));
}

TEST(AndroidFlow, CancelledBuild) {
    REQUIRE_PYTHON();
    // The build runs until its input closes, as the real one does.
    Building b(json::array({{{"lines", {ev("phase", {{"game", "kvr1996"}, {"phase", "build"}})}},
                             {"wait_stdin", true},
                             {"exit", 130}}}));
    android_flow::start_build(b.w);
    // Cancelling before the phase event arrives would not show that a build in full run is ended.
    ASSERT_TRUE(frames_until(b.w, [&] { return b.w.games[0].phase == "build"; }));
    EXPECT_TRUE(android_busy(b.w));
    android_flow::cancel_build(b.w);
    ASSERT_TRUE(b.build_ends());
    EXPECT_TRUE(b.w.build_cancelled);
    EXPECT_EQ(b.w.build_exit, 130);
    // Unlike a success, a cancelled build must not lead to the phone page.
    EXPECT_EQ(b.w.step, AndroidStep::Build);
}

TEST(AndroidFlow, DeviceSearchStates) {
    REQUIRE_PYTHON();
    struct Case {
        const char* what;
        json run;
        size_t devices;
        std::string hint;
        std::string error;
    };
    // The three outcomes land in three places: devices in the list, a hint in device_hint, an
    // error in devices_error. The "log" event in the first case must not count as a device.
    const Case cases[] = {
        {"two devices",
         run_of({ev("device", {{"serial", "R58"}, {"state", "device"}, {"hint", ""}}),
                 ev("device", {{"serial", "E55"}, {"state", "unauthorized"}, {"hint", "erlauben"}}),
                 ev("log", {{"message", "adb 1.0.41"}}), result(0)},
                0),
         2, "", ""},
        {"none", run_of({ev("hint", {{"message", "Kein Handy gefunden."}}), result(0)}, 0), 0, "Kein Handy gefunden.",
         ""},
        {"adb missing", run_of({ev("error", {{"message", "adb nicht gefunden"}}), result(1)}, 1), 0, "",
         "adb nicht gefunden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o({{"check", json::array({kReady})}, {"devices", json::array({c.run})}});
        // A leftover from an earlier install, set by hand to show that a new search clears it at
        // once.
        o.w.install_message = "vom letzten Mal";
        android_flow::start_devices(o.w);
        EXPECT_FALSE(android_flow::device_search_enabled(o.w));
        EXPECT_EQ(o.w.install_message, "");
        ASSERT_TRUE(frames_until(o.w, [&] { return o.w.devices_done; }));
        EXPECT_EQ(o.w.device_events.size(), c.devices);
        EXPECT_EQ(o.w.device_hint, c.hint);
        EXPECT_EQ(o.w.devices_error, c.error);
        EXPECT_TRUE(android_flow::device_search_enabled(o.w));
        if (c.devices == 2) {
            EXPECT_EQ(o.w.device_events[0].serial, "R58");
            EXPECT_EQ(o.w.device_events[1].state, "unauthorized");
            EXPECT_EQ(o.w.device_events[1].hint, "erlauben");
        }
    }
}

TEST(AndroidFlow, InstallMessages) {
    REQUIRE_PYTHON();
    struct Case {
        const char* what;
        json run;
        bool ok;
        std::string message;
    };
    // Success has a fixed text of its own and ignores the tool's "Success" line. A failure shows
    // the script's error, or the general text when there is none.
    const Case cases[] = {
        {"installed", run_of({ev("log", {{"message", "Success"}}), result(0)}, 0), true,
         "Installiert. Die App heißt „KVR Collection“."},
        {"refused", run_of({ev("error", {{"message", "Failure [INSTALL_FAILED]"}}), result(1)}, 1), false,
         "Failure [INSTALL_FAILED]"},
        {"silent failure", run_of(json::array(), 1), false, "Installation fehlgeschlagen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o({{"check", json::array({kReady})}, {"install", json::array({c.run})}});
        android_flow::start_install(o.w, "R58");
        // Search and install exclude each other: while an install runs, no new search may be
        // started.
        EXPECT_FALSE(android_flow::device_search_enabled(o.w));
        // The install has no done flag here; its end shows in the process handle going away.
        ASSERT_TRUE(frames_until(o.w, [&] { return !o.w.install_proc; }));
        EXPECT_EQ(o.w.install_ok, c.ok);
        EXPECT_EQ(o.w.install_message, c.message);
        const Calls calls = o.stage.calls();  // the check of the opening runs beside it
        EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"install", "--serial", "R58"}),
                  calls.end());
    }
}

TEST(AndroidFlow, StepsAndTheirSideEffects) {
    REQUIRE_PYTHON();
    // json::object is spelled out because braces around a single pair can be read in more than one
    // way.
    Opened o(json::object({{"check", json::array({kReady})}}));
    // The opening check must be over, or check_proc below could not tell whether a page change had
    // started a new one.
    ASSERT_TRUE(frames_until(o.w, [&] { return o.w.check_done && tools_idle(o.w); }));
    test::LogCapture log;
    o.stage.set_up_game("kvr2000", o.stage.disc("b.iso"));
    android_goto(o.w, AndroidStep::Build);
    EXPECT_EQ(o.w.games.size(), 2u) << "Build reloads the games";
    EXPECT_FALSE(o.w.check_proc);
    android_goto(o.w, AndroidStep::Phone);
    EXPECT_FALSE(o.w.check_proc);
    android_goto(o.w, AndroidStep::Tools);
    EXPECT_TRUE(o.w.check_proc) << "Tools checks again";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"kvr-collection: Android: Seite Bauen",
                                                     "kvr-collection: Android: Seite Aufs Handy",
                                                     "kvr-collection: Android: Seite Werkzeuge"}));
}

TEST(AndroidFlow, ShutdownEndsEveryRun) {
    REQUIRE_PYTHON();
    const json hang = json::array({{{"hang", true}}});
    // None of the three runs ends by itself: two hang and the build waits for its input to close,
    // so whatever ends them must come from android_shutdown.
    Opened o({{"check", hang}, {"devices", hang}, {"build", json::array({{{"wait_stdin", true}, {"exit", 130}}})}});
    android_flow::start_devices(o.w);
    android_flow::start_build(o.w);
    // Check, device search and build may run side by side, each with its own handle.
    EXPECT_TRUE(o.w.check_proc && o.w.devices_proc && o.w.build_proc);
    o.w.check_error = "bleibt";
    android_shutdown(o.w);
    // No frame has run since the shutdown, so the call itself must have ended the processes and
    // released their handles.
    EXPECT_FALSE(android_busy(o.w));
    EXPECT_EQ(o.w.check_error, "bleibt") << "the rest of the state stays";
    EXPECT_TRUE(o.w.active);
}

}  // namespace
}  // namespace kvr
