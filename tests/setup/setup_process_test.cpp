/*
 * Runs SetupProcess against a scripted child and checks the events, the outcome code, the log file
 * and the ways a run can be ended. Tests build a command line with fake(), start the process and
 * usually pass it to drain(), which polls until running() turns false and returns the events in
 * order of arrival; messages() reduces them to their texts. Tests that call stop() first poll
 * until an event arrives, so the child is known to have got that far.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using Args = std::vector<std::string>;

// The script comes first and its options follow in the given order, which matters because the
// child acts on them one after another.
Args fake(std::initializer_list<std::string> rest) {
    Args a{KVR_FAKE_SCRIPT};
    a.insert(a.end(), rest);
    return a;
}

// Polls like the console setup does until the runner is done; returns every event.
std::vector<SetupEvent> drain(SetupProcess& p) {
    std::vector<SetupEvent> all;
    while (p.running()) {
        auto batch = p.poll();
        all.insert(all.end(), batch.begin(), batch.end());
        p.tick();
        SDL_Delay(5);
    }
    // wait() collects the child, and the extra poll keeps the list complete whatever the timing at
    // the end of the loop.
    p.wait();
    auto last = p.poll();
    all.insert(all.end(), last.begin(), last.end());
    return all;
}

std::vector<std::string> messages(const std::vector<SetupEvent>& events) {
    std::vector<std::string> m;
    for (const auto& e : events) m.push_back(e.message);
    return m;
}

TEST(SetupProcess, SplitsLinesOnLfAndCrlfAndKeepsAPartialLastLine) {
    SetupProcess p;
    // The child sends "a\r\n", an empty line, "x\r\r\n" and then "b" without a line end, which
    // must give four events.
    ASSERT_TRUE(p.start(fake({"--crlf", "a", "--print", "", "--crlf", "x\r", "--partial", "b"}), "", "", false));
    const auto events = drain(p);
    // One trailing CR goes with the line end; a second one stays.
    EXPECT_EQ(messages(events), (std::vector<std::string>{"a", "", "x\r", "b"}));
}

TEST(SetupProcess, PartialLastLineWithCrlfLosesOnlyTheCr) {
    SetupProcess p;
    // The output ends in "b\r" with no line feed, so the CR is dropped as if its line end had been
    // cut short.
    ASSERT_TRUE(p.start(fake({"--partial", "b\r"}), "", "", false));
    EXPECT_EQ(messages(drain(p)), std::vector<std::string>{"b"});
}

TEST(SetupProcess, OutcomeFollowsResultAndExitCode) {
    struct Case {
        const char* what;
        Args args;
        int outcome;
    };
    // A result event decides the outcome before the exit code does. Without one the exit code
    // counts, except that exit 0 becomes 1: a child that ends quietly without reporting a result
    // has not succeeded.
    const Case cases[] = {
        {"no output, exit 0", fake({}), 1},
        {"exit 7 without result", fake({"--print", "x", "--exit", "7"}), 7},
        {"result 0 wins over exit 2", fake({"--result", "0", "--exit", "2"}), 0},
        {"result 4 wins over exit 0", fake({"--result", "4"}), 4},
        {"exit 255", fake({"--exit", "255"}), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupProcess p;
        ASSERT_TRUE(p.start(c.args, "", "", false));
        drain(p);
        EXPECT_FALSE(p.running());
        EXPECT_EQ(p.exit_code(), c.outcome);
    }
}

TEST(SetupProcess, MergesStderrAndSummarisesTheRun) {
    SetupProcess p;
    // Finding "Traceback" at index 1 shows that stderr is read in sequence with stdout. The
    // summary keeps the first error, "erst", and the final ok:true gives outcome 0 despite two
    // error events.
    ASSERT_TRUE(p.start(fake({"--print", R"({"event":"error","message":"erst"})", "--stderr", "Traceback",
                              "--print", R"({"event":"error","message":"zweit"})", "--print",
                              R"({"event":"result","ok":true,"games":["kvr2000"]})"}),
                        "", "", false));
    const auto events = drain(p);
    // This has to be an ASSERT, because going on with fewer events would index past the end.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].kind, EventKind::text);
    EXPECT_EQ(events[1].message, "Traceback");
    const RunSummary s = p.summary();
    EXPECT_EQ(s.error, "erst");
    EXPECT_TRUE(s.has_result);
    EXPECT_EQ(s.games, std::vector<std::string>{"kvr2000"});
    EXPECT_EQ(p.exit_code(), 0);
}

TEST(SetupProcess, ChildGetsWorkingFolderAndPythonEnvironment) {
    test::TempDir dir;
    SetupProcess p;
    // --pwd and each --env print one line, hence three messages.
    ASSERT_TRUE(p.start(fake({"--pwd", "--env", "PYTHONUNBUFFERED", "--env", "PYTHONUTF8"}), dir.path(), "", false));
    const auto m = messages(drain(p));
    ASSERT_EQ(m.size(), 3u);
    std::error_code ec;
    // Compares the folders themselves, not their spelling, since the child may print a path with
    // symbolic links resolved. The ec overload reports a bad path as false and does not throw.
    EXPECT_TRUE(std::filesystem::equivalent(fs_path(m[0]), fs_path(dir.path()), ec)) << m[0];
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[2], "1");
}

TEST(SetupProcess, OverwritesInheritedPythonVariables) {
    // Sets the variable in the test's own environment, from which the child would inherit "0" if
    // start() only filled in missing values.
    SDL_setenv_unsafe("PYTHONUTF8", "0", 1);
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--env", "PYTHONUTF8"}), "", "", false));
    EXPECT_EQ(messages(drain(p)), std::vector<std::string>{"1"});
    // Removed again so that later tests in this program do not pass the "0" on to their children.
    SDL_unsetenv_unsafe("PYTHONUTF8");
}

TEST(SetupProcess, RefusesSecondStartAndEmptyArgs) {
    SetupProcess empty;
    EXPECT_FALSE(empty.start({}, "", "", false));
    EXPECT_FALSE(empty.running());

    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "one"}), "", "", false));
    // A refused second start leaves error empty and does not disturb the first run, so only "one"
    // arrives.
    EXPECT_FALSE(p.start(fake({"--print", "two"}), "", "", false));
    EXPECT_TRUE(p.error.empty());
    EXPECT_EQ(messages(drain(p)), std::vector<std::string>{"one"});
}

TEST(SetupProcess, StartFailureNamesTheProgram) {
    test::TempDir dir;
    const std::string missing = dir / "kein-programm";
    SetupProcess p;
    EXPECT_FALSE(p.start({missing, "x"}, "", "", false));
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // reason after the colon depends on the system and is left open.
    EXPECT_EQ(p.error.rfind(missing + " lässt sich nicht starten: ", 0), 0u) << p.error;
    EXPECT_FALSE(p.running());
    EXPECT_TRUE(p.poll().empty());
}

TEST(SetupProcess, LogHoldsExactlyTheLinesAndIsEmptiedFirst) {
    test::TempDir dir;
    const std::string log = dir / "setup.log";
    test::write_file(log, "alter Inhalt\n");
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--crlf", "a", "--print", "", "--umlaut", "--partial", "ende"}), "", log, false));
    const auto events = drain(p);
    // The log keeps the raw JSON line while the event carries the decoded message. CRLF becomes
    // LF, the partial "ende" gains a line end, and the old content is gone.
    EXPECT_EQ(test::read_file(log), "a\n\n{\"event\":\"log\",\"message\":\"\xC3\xBC\"}\nende\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].message, "\xC3\xBC");
}

TEST(SetupProcess, UnwritableLogDoesNotStopTheRun) {
    test::TempDir dir;
    // A folder at the log's path cannot be opened as a file for writing, which forces the failure
    // without touching permissions.
    std::filesystem::create_directories(fs_path(dir / "log-ist-ordner"));
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "x"}), "", dir / "log-ist-ordner", false));
    EXPECT_EQ(messages(drain(p)), std::vector<std::string>{"x"});
}

TEST(SetupProcess, ExitCodeOfAChildThatOutlivesItsOutput) {
    SetupProcess p;
    // The end of the output must not be taken for the end of the process: code 4 exists only once
    // the child has exited.
    ASSERT_TRUE(p.start(fake({"--print", "vorher", "--close-output", "--sleep", "300", "--exit", "4"}), "", "", false));
    EXPECT_EQ(messages(drain(p)), std::vector<std::string>{"vorher"});
    EXPECT_EQ(p.exit_code(), 4);
}

TEST(SetupProcess, RunningStaysTrueUntilTheLastEventsArePolled) {
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "x"}), "", "", false));
    // wait() does not consume events. The child is gone, but "x" is still queued and keeps
    // running() true, so a loop on running() cannot miss the last lines.
    p.wait();
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.poll().size(), 1u);
    EXPECT_FALSE(p.running());
}

TEST(SetupProcess, StopClosesTheInputOfAScriptThatWaitsOnIt) {
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "wartet", "--wait-stdin", "--print", "eingabe zu", "--exit", "5"}), "", "",
                        true));
    // Wait until the script is in its read loop.
    std::vector<SetupEvent> seen;
    // poll() hands out each event once, so "wartet" ends up in seen and drain() returns only what
    // came after the stop.
    while (seen.empty()) {
        seen = p.poll();
        SDL_Delay(5);
    }
    p.stop();
    const auto rest = drain(p);
    // It ended by itself: the line after its input closed arrived, and its own code.
    EXPECT_EQ(messages(rest), std::vector<std::string>{"eingabe zu"});
    EXPECT_EQ(p.exit_code(), 5);
}

TEST(SetupProcess, StopWithoutInputAsksPolitely) {
    if (kIsWindows) GTEST_SKIP() << "Windows has no polite termination request; SDL ends the child at once";
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "x", "--hang"}), "", "", false));
    while (p.poll().empty()) SDL_Delay(5);
    p.stop();
    drain(p);
    // Outcome 1 is ruled out as well, because a child that exits with 0 and no result also reports
    // 1.
    EXPECT_NE(p.exit_code(), 0);
    EXPECT_NE(p.exit_code(), 1);  // a signal, not a normal exit
}

// Stops a child that ignores the stop and checks that it survives the first
// moments but is killed once the grace time has passed.
void expect_killed_after_grace(const Args& args, bool stdin_pipe) {
    SetupProcess p;
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void.
    ASSERT_TRUE(p.start(args, "", "", stdin_pipe));
    while (p.poll().empty()) SDL_Delay(5);
    p.stop();
    // 300 ms is far below both grace times used by the callers, 3 s and 10 s, so a tick() here
    // must not kill yet.
    SDL_Delay(300);
    p.tick();
    EXPECT_TRUE(p.running()) << "killed before its grace time";
    p.wait();  // applies the deadline
    // No poll is needed first: "bereit" was already taken, and an unread event would keep
    // running() true.
    EXPECT_FALSE(p.running());
    EXPECT_NE(p.exit_code(), 0);
}

TEST(SetupProcess, ChildIgnoringItsClosedInputIsKilledAfterTheGraceTime) {
    // The stop closes the input; the child reads to its end and hangs on (10 s grace).
    expect_killed_after_grace(fake({"--ignore-term", "--print", "bereit", "--wait-stdin", "--hang"}), true);
}

TEST(SetupProcess, ChildIgnoringTheTerminationRequestIsKilledAfterTheGraceTime) {
    if (kIsWindows) GTEST_SKIP() << "a Windows child cannot ignore SDL's termination";
    // Without an input pipe the stop asks politely (3 s grace).
    expect_killed_after_grace(fake({"--ignore-term", "--print", "bereit", "--hang"}), false);
}

TEST(SetupProcess, DestroyingARunningProcessEndsItAndTheReader) {
    test::TempDir dir;
    const std::string log = dir / "log";
    // Held by pointer so that the test can destroy it while the log's folder still exists.
    auto p = std::make_unique<SetupProcess>();
    ASSERT_TRUE(p->start(fake({"--ignore-term", "--print", "bereit", "--wait-stdin", "--hang"}), "", log, true));
    while (p->poll().empty()) SDL_Delay(5);
    p.reset();  // must not wait for any grace time
    // The reader is gone and has closed the log: it can be replaced at once.
    EXPECT_EQ(test::read_file(log), "bereit\n");
}

TEST(SetupProcess, LogCanBeReadWhileTheRunGoesOn) {
    // The user follows the log in an editor during a long build; on Windows a
    // file opened for writing without sharing would refuse that.
    test::TempDir dir;
    const std::string log = dir / "log";
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--print", "erste Zeile", "--wait-stdin"}), "", log, true));
    while (p.poll().empty()) SDL_Delay(5);
    // The line must be readable in the file by the time its event has been polled, while the child
    // still waits on its input.
    EXPECT_EQ(test::read_file(log), "erste Zeile\n");
    p.stop();  // closes the input: the script ends
    p.wait();
}

TEST(SetupProcess, DestroyingAnUnstartedOrFinishedProcessIsQuiet) {
    { SetupProcess never; }
    {
        SetupProcess done;
        ASSERT_TRUE(done.start(fake({}), "", "", false));
        done.wait();
    }
    {
        SetupProcess not_waited;
        // Destroyed with its event unread and the child either still running or just finished;
        // both must work.
        ASSERT_TRUE(not_waited.start(fake({"--print", "x"}), "", "", false));
    }
}

TEST(SetupProcess, ReadsManyLinesInOrder) {
    SetupProcess p;
    ASSERT_TRUE(p.start(fake({"--events", "20000", "--result", "0"}), "", "", false));
    const auto events = drain(p);
    // 20000 progress events, numbered 0 to 19999, plus the result event.
    ASSERT_EQ(events.size(), 20001u);
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(events[i].kind, EventKind::progress);
        ASSERT_EQ(events[i].done, i);
    }
    EXPECT_EQ(p.exit_code(), 0);
}

}  // namespace
}  // namespace kvr
