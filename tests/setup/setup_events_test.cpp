/*
 * Feeds single output lines to parse_event and checks the SetupEvent that comes back, then folds
 * such events into a RunSummary with summary_add and reads the outcome with summary_exit. A line
 * that is not one JSON object with a string "event" becomes a text event holding the line as it
 * came. Inside a real event, broken strings are repaired, numbers are clamped and values of the
 * wrong type count as absent. Parsing keeps nothing from line to line, but the summary depends on
 * order: the first error with text and the last result are what remain.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "setup/setup_events.h"

namespace kvr {
namespace {

// Every line becomes exactly one event; the table pins the kind, the field
// that matters for the case and, for text lines, that the whole line is kept.
struct ParseCase {
    // Names the row in the failure output through SCOPED_TRACE, as all rows share the same checks.
    const char* what;
    std::string line;
    int kind;
    std::string message;
    // Rows that leave out done or code still have them checked against 0, so a stray number on a
    // text or log line would fail.
    int done = 0;
    int code = 0;
};

// Numbers are cut toward zero (2.9 gives 2, -2.9 gives -2) and then held inside the int range, so
// 3000000000 gives INT_MAX. NaN and a number written as a string both give 0.
TEST(ParseEvent, LinesBecomeTheRightKindAndFields) {
    // The result rows fix how code is chosen. A numeric code wins, so ok true with code 3 gives 3.
    // Without one, ok decides: the JSON value true gives 0, and anything else, such as 1 or
    // "true", gives 1. A code of "3" is a string and is passed over, so ok true then gives 0. On
    // other kinds a missing code is 0.
    const ParseCase cases[] = {
        {"plain words", "hello world", EventKind::text, "hello world"},
        {"empty line", "", EventKind::text, ""},
        {"array", "[1,2,3]", EventKind::text, "[1,2,3]"},
        {"object without event", R"({"message":"x"})", EventKind::text, R"({"message":"x"})"},
        {"event not a string", R"({"event":4,"message":"x"})", EventKind::text, R"({"event":4,"message":"x"})"},
        {"comment is not JSON", R"({"event":"log"} // note)", EventKind::text, R"({"event":"log"} // note)"},
        {"trailing garbage", R"({"event":"log","message":"m"}x)", EventKind::text, R"({"event":"log","message":"m"}x)"},
        {"two objects", R"({"event":"log"}{"event":"log"})", EventKind::text, R"({"event":"log"}{"event":"log"})"},
        {"byte-order mark", "\xEF\xBB\xBF{\"event\":\"log\"}", EventKind::text, "\xEF\xBB\xBF{\"event\":\"log\"}"},
        // What Python's json module writes and reads, beyond strict JSON.
        {"invalid UTF-8 in a string", "{\"event\":\"log\",\"message\":\"\xC3\x28\"}", EventKind::log,
         "\xEF\xBF\xBD("},
        {"NaN", R"({"event":"progress","done":NaN})", EventKind::progress, "", 0},
        {"-Infinity", R"({"event":"progress","done":-Infinity})", EventKind::progress, "", INT_MIN},
        {"Infinity", R"({"event":"progress","done":Infinity})", EventKind::progress, "", INT_MAX},
        {"Infinity misspelt", R"({"event":"progress","done":Infinite})", EventKind::text,
         R"({"event":"progress","done":Infinite})"},
        {"misspelt event", R"({"event":"Phase","message":"m"})", EventKind::unknown, "m"},
        {"phase", R"({"event":"phase","phase":"compile","game":"kvr1996","message":"m"})", EventKind::phase, "m"},
        {"leading spaces", R"(   {"event":"log","message":"m"}  )", EventKind::log, "m"},
        {"text when message empty", R"({"event":"log","message":"","text":"t"})", EventKind::log, "t"},
        {"message wins over text", R"({"event":"log","message":"m","text":"t"})", EventKind::log, "m"},
        {"message of wrong type", R"({"event":"log","message":5,"text":"t"})", EventKind::log, "t"},
        {"done truncated", R"({"event":"progress","done":2.9})", EventKind::progress, "", 2},
        {"done negative truncated", R"({"event":"progress","done":-2.9})", EventKind::progress, "", -2},
        {"done as string", R"({"event":"progress","done":"2"})", EventKind::progress, "", 0},
        {"done above int range", R"({"event":"progress","done":3000000000})", EventKind::progress, "", INT_MAX},
        {"done -5e9 clamped", R"({"event":"progress","done":-5e9})", EventKind::progress, "", INT_MIN},
        // Beyond the double range a number saturates, like one just inside it.
        {"done 1e400", R"({"event":"progress","done":1e400})", EventKind::progress, "", INT_MAX},
        {"done -1e400", R"({"event":"progress","done":-1e400})", EventKind::progress, "", INT_MIN},
        {"done 0.001e400", R"({"event":"progress","done":0.001e400})", EventKind::progress, "", INT_MAX},
        {"done 1e-400 is 0", R"({"event":"progress","done":1e-400})", EventKind::progress, "", 0},
        {"done 10**400", R"({"event":"progress","done":1)" + std::string(400, '0') + "}", EventKind::progress, "",
         INT_MAX},
        {"code 1e400 on a result", R"({"event":"result","ok":false,"code":1e400})", EventKind::result, "", 0,
         INT_MAX},
        {"malformed number stays text", R"({"event":"progress","done":01e400})", EventKind::text,
         R"({"event":"progress","done":01e400})"},
        {"done 1e300 clamped", R"({"event":"progress","done":1e300})", EventKind::progress, "", INT_MAX},
        {"done 2^64 clamped", R"({"event":"progress","done":18446744073709551616})", EventKind::progress, "",
         INT_MAX},
        {"result without code", R"({"event":"result"})", EventKind::result, "", 0, 1},
        {"result ok without code", R"({"event":"result","ok":true})", EventKind::result, "", 0, 0},
        {"result code wins over ok", R"({"event":"result","ok":true,"code":3})", EventKind::result, "", 0, 3},
        {"result code as string", R"({"event":"result","ok":true,"code":"3"})", EventKind::result, "", 0, 0},
        {"ok as number is false", R"({"event":"result","ok":1})", EventKind::result, "", 0, 1},
        {"ok as string is false", R"({"event":"result","ok":"true"})", EventKind::result, "", 0, 1},
        {"code on other kinds", R"({"event":"log"})", EventKind::log, "", 0, 0},
        {"code on other kinds given", R"({"event":"error","code":7,"message":"x"})", EventKind::error, "x", 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SetupEvent e = parse_event(c.line);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.done, c.done);
        EXPECT_EQ(e.code, c.code);
        // A rejected line must not leave a half-read name behind: {"event":"log"} followed by a
        // note has a readable event, yet the field has to stay empty.
        if (c.kind == EventKind::text) {
            EXPECT_EQ(e.event, "");
        }
    }
}

// The strings and numbers differ from field to field, so a value that landed in the wrong field
// would show. The "extra" member has no field and must not disturb the others.
TEST(ParseEvent, ReadsEveryFieldOnEveryKind) {
    // A "disc" event carrying keys that belong to other kinds: all are read.
    const SetupEvent e = parse_event(
        R"({"event":"disc","game":"kvr2000","phase":"p","message":"m","id":"i","name":"n","hint":"h",)"
        R"("done":1,"total":2,"code":5,"ok":true,"blocking":true,"verified":true,)"
        R"("download":{"url":"u","sha256":"ab","size":10927990123},)"
        R"("games":["kvr1996",7,null,"kvr2000",["x"]],"serial":"s","state":"st","path":"/p","sha1":"h1",)"
        R"("reason":"r","extra":{"nested":[1,2]}})");
    EXPECT_EQ(e.kind, EventKind::disc);
    EXPECT_EQ(e.event, "disc");
    EXPECT_EQ(e.game, "kvr2000");
    EXPECT_EQ(e.phase, "p");
    EXPECT_EQ(e.message, "m");
    EXPECT_EQ(e.id, "i");
    EXPECT_EQ(e.name, "n");
    EXPECT_EQ(e.hint, "h");
    EXPECT_EQ(e.done, 1);
    EXPECT_EQ(e.total, 2);
    EXPECT_EQ(e.code, 5);
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.blocking);
    EXPECT_TRUE(e.verified);
    EXPECT_EQ(e.url, "u");
    EXPECT_EQ(e.sha256, "ab");
    // This size is above the 32-bit range, so it would come out wrong if it were clamped like
    // done.
    EXPECT_EQ(e.size, 10927990123);
    // The elements 7, null and ["x"] are dropped while the strings keep their order. The "x"
    // inside the nested array is not lifted out.
    EXPECT_EQ(e.games, (std::vector<std::string>{"kvr1996", "kvr2000"}));
    EXPECT_EQ(e.serial, "s");
    EXPECT_EQ(e.state, "st");
    EXPECT_EQ(e.path, "/p");
    EXPECT_EQ(e.sha1, "h1");
    EXPECT_EQ(e.reason, "r");
}

// The url and size come only from inside a download object. A plain string as download, or a url
// at the top level, leaves the field empty.
TEST(ParseEvent, DownloadMustBeAnObjectAndItsSizeIsClamped) {
    EXPECT_EQ(parse_event(R"({"event":"missing","download":"http://x"})").url, "");
    EXPECT_EQ(parse_event(R"({"event":"missing","url":"http://x"})").url, "");
    EXPECT_EQ(parse_event(R"({"event":"missing","download":{"size":"12"}})").size, 0);
    EXPECT_EQ(parse_event(R"({"event":"missing","download":{"size":2.5}})").size, 2);
    // The clamp has to come before the conversion, because casting a double outside the integer's
    // range is undefined behaviour in C++.
    EXPECT_EQ(parse_event(R"({"event":"missing","download":{"size":1e300}})").size, INT64_MAX);
    EXPECT_EQ(parse_event(R"({"event":"missing","download":{"size":-1e300}})").size, INT64_MIN);
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. A plain cast
    // would wrap it to -1.
    EXPECT_EQ(parse_event(R"({"event":"missing","download":{"size":18446744073709551615}})").size, INT64_MAX);
    // A bare string is not taken as a list with one element.
    EXPECT_EQ(parse_event(R"({"event":"missing","games":"kvr1996"})").games.size(), 0u);
}

// The last value counts even when its type is wrong: it wipes the earlier one, and the field then
// falls back as if the key had never been there.
TEST(ParseEvent, RepeatedKeyTakesItsLastValue) {
    EXPECT_EQ(parse_event(R"({"event":"log","event":"result"})").kind, EventKind::result);
    // The 3 cancels "log", which leaves no string event, so the whole line turns into text.
    EXPECT_EQ(parse_event(R"({"event":"log","event":3})").kind, EventKind::text);
    // The 5 wipes "a", so message is empty and the text member steps in with "t".
    EXPECT_EQ(parse_event(R"({"event":"log","message":"a","message":5,"text":"t"})").message, "t");
    // The string "4" wipes the number 4. With no ok either, the result falls back to the failure
    // code 1, not to 4.
    EXPECT_EQ(parse_event(R"({"event":"result","code":4,"code":"4"})").code, 1);
    EXPECT_FALSE(parse_event(R"({"event":"log","ok":true,"ok":null})").ok);
    // A later download that is no object also takes back the url read from the earlier one.
    EXPECT_EQ(parse_event(R"({"event":"log","download":{"url":"u"},"download":1})").url, "");
    EXPECT_EQ(parse_event(R"({"event":"log","download":{"size":5,"size":"x"}})").size, 0);
    // The inner url sits one level deeper, in a member without meaning, and must not overwrite
    // "u".
    EXPECT_EQ(parse_event(R"({"event":"log","download":{"url":"u","x":{"url":"v"}}})").url, "u");
    // The second array replaces the first instead of adding to it, so "a" is gone, and the nested
    // ["c"] is dropped as usual.
    EXPECT_EQ(parse_event(R"({"event":"log","games":["a"],"games":["b",["c"]]})").games,
              std::vector<std::string>{"b"});
    // Only top-level keys fill the fields. The nested message is ignored whether a real one
    // follows, as here, or not, as in the next check.
    EXPECT_EQ(parse_event(R"({"event":"log","x":{"message":"innen"},"message":"aussen"})").message, "aussen");
    EXPECT_EQ(parse_event(R"({"event":"log","x":{"message":"innen"}})").message, "");
}

// Very long, deeply nested or cut-off lines must neither crash the parser nor lose bytes.
TEST(ParseEvent, HostileLinesStayTextWithoutCrashing) {
    // One mebibyte, passed once as a plain line and once as a message inside an event. Neither way
    // may shorten it.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(parse_event(big).message, big);

    const std::string big_event = R"({"event":"log","message":")" + big + R"("})";
    EXPECT_EQ(parse_event(big_event).message, big);

    // With 10000 levels, a parser that calls itself once per level could run out of stack.
    const std::string deep_open(10000, '[');
    const std::string deep = deep_open + std::string(10000, ']');
    // Balanced brackets are valid JSON, but the outermost value is an array and not an object, so
    // it is text.
    EXPECT_EQ(parse_event(deep).kind, EventKind::text);
    // Depth alone does not spoil an event: the nested value sits in an ignored member and the line
    // is still a log.
    const std::string deep_member = R"({"event":"log","x":)" + deep + "}";
    EXPECT_EQ(parse_event(deep_member).kind, EventKind::log);
    // The brackets are never closed, so this is not JSON and the whole line must come back as
    // message.
    const std::string unclosed = R"({"event":"log","x":)" + deep_open;
    EXPECT_EQ(parse_event(unclosed).message, unclosed);

    // The length is given because the constructor from a C string would stop at the NUL and leave
    // a valid log event. 15 bytes of JSON, the NUL and "tail" make 20. Reading must go past the
    // NUL and find the garbage.
    const std::string nul_inside("{\"event\":\"log\"}\0tail", 20);
    EXPECT_EQ(parse_event(nul_inside).kind, EventKind::text);
}

// Python writes an undecodable file-name byte as a lone surrogate escape
// (json.dumps(os.fsdecode(b"\xfc"))), or as the raw byte when it prints
// without escaping. Both become U+FFFD, and the event stays an event.
TEST(ParseEvent, BrokenTextInStringsBecomesTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        // Held with its quotes and escapes, so a row decides the exact bytes the parser meets.
        std::string path_json;  // the value of "path" as written on the line
        std::string path;       // as read
    };
    // The number of replacement characters matters. A good start that is cut short, E2 82, gives
    // one for both bytes. In C0 AF, ED A0 80 and F4 90 80 80 no byte begins an acceptable
    // sequence, so each byte gives its own: two, three and four. Of two high surrogates only the
    // first is broken, as the second pairs with the low one. The Latin-1 literal is split after
    // \xFC because the "b" that follows is a hex digit and would join the escape.
    const Case cases[] = {
        {"lone low surrogate", R"("/spiele/\udcfcbung.iso")", "/spiele/" + fffd + "bung.iso"},
        {"lone high surrogate at the end", R"("a\ud800")", "a" + fffd},
        {"high surrogate before a letter", R"("\uD83Dx")", fffd + "x"},
        {"two high surrogates", R"("\ud83d\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
        {"a pair is kept", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"an escaped backslash is no escape", R"("\\udcfc")", "\\udcfc"},
        {"raw byte of Latin-1", "\"/spiele/\xFC" "bung.iso\"", "/spiele/" + fffd + "bung.iso"},
        {"overlong slash", "\"\xC0\xAF\"", fffd + fffd},
        {"UTF-8 encoded surrogate", "\"\xED\xA0\x80\"", fffd + fffd + fffd},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
        {"truncated sequence", "\"\xE2\x82\"", fffd},
        {"valid UTF-8 untouched", "\"\xC3\xBC\xE2\x82\xAC\"", "\xC3\xBC\xE2\x82\xAC"},
        {"NaN inside a string untouched", R"("NaN 1e400")", "NaN 1e400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The event and ok stand before the path, so the checks on them show that a repair in one
        // string leaves the other members intact.
        const SetupEvent e = parse_event(R"({"event": "result", "ok": true, "path": )" + c.path_json + "}");
        EXPECT_EQ(e.kind, EventKind::result);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.path, c.path);
    }
    // A text line keeps its bytes as they came; only events are repaired.
    const std::string raw = "Traceback: \xFC \\udcfc";
    EXPECT_EQ(parse_event(raw).message, raw);
    // The braces make it look like an object, but it does not parse, so the byte FC stays and is
    // not replaced.
    EXPECT_EQ(parse_event("{\xFC}").message, "{\xFC}");
}

// The default code is 0, unlike the 1 that a parsed result without code and ok gets.
TEST(ParseEvent, DefaultEventIsAnEmptyTextLine) {
    const SetupEvent e;
    EXPECT_EQ(e.kind, EventKind::text);
    EXPECT_TRUE(e.message.empty());
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.size, 0);
    EXPECT_FALSE(e.ok);
}

// ---------------------------------------------------------------------------

SetupEvent ev(const std::string& line) { return parse_event(line); }

// A result decides over the exit code of the process. Without one, a non-zero exit passes through,
// so 7 stays 7 and -1 stays -1, but exit 0 becomes 1, since a run that never reported success has
// not succeeded.
TEST(RunSummary, OutcomeFromResultAndExitCode) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int process_exit;
        int outcome;
    };
    // In the last row neither the plain word "result" nor an unknown event with code 0 counts as a
    // result, so exit 0 still turns into 1.
    const Case cases[] = {
        {"exit 0 without result fails", {}, 0, 1},
        {"exit code without result", {R"({"event":"log"})"}, 7, 7},
        {"result ok wins over exit 2", {R"({"event":"result","ok":true})"}, 2, 0},
        {"result code wins over exit 0", {R"({"event":"result","code":4})"}, 0, 4},
        {"last result wins", {R"({"event":"result","code":4})", R"({"event":"result","ok":true})"}, 0, 0},
        {"still running, no result", {}, -1, -1},
        {"text lines do nothing", {"result", R"({"event":"unknown","code":0})"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new summary for each row, as summary_add builds on what is already in it.
        RunSummary s;
        for (const auto& l : c.lines) summary_add(s, ev(l));
        EXPECT_EQ(summary_exit(s, c.process_exit), c.outcome);
    }
}

TEST(RunSummary, KeepsFirstErrorWithTextAndLastResultGames) {
    RunSummary s;
    EXPECT_FALSE(s.has_result);
    // Until a result arrives the code is -1, so it cannot be taken for success.
    EXPECT_EQ(s.code, -1);
    // An empty message must not take the place of the first error, or "A" below would be lost.
    summary_add(s, ev(R"({"event":"error","message":""})"));
    EXPECT_EQ(s.error, "");
    summary_add(s, ev(R"({"event":"error","message":"A"})"));
    summary_add(s, ev(R"({"event":"error","message":"B"})"));
    EXPECT_EQ(s.error, "A");
    summary_add(s, ev(R"({"event":"result","ok":true,"games":["kvr1996","kvr2000"]})"));
    // The later result replaces code and games together. The lists are not merged, so kvr1996
    // disappears.
    summary_add(s, ev(R"({"event":"result","code":2,"games":["kvr2000"]})"));
    EXPECT_TRUE(s.has_result);
    EXPECT_EQ(s.code, 2);
    EXPECT_EQ(s.games, std::vector<std::string>{"kvr2000"});
}

}  // namespace
}  // namespace kvr
