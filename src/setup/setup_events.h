#pragma once
// The line protocol of the project's setup scripts: every output line becomes
// one SetupEvent, and a RunSummary folds a run's events into its verdict.
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

/// Values of SetupEvent::kind.
struct EventKind {
    enum : int {
        phase = 0,     // a new step began
        progress = 1,  // done/total within a step
        log = 2,       // a line worth showing
        error = 3,     // an error; the first one is the run's error
        result = 4,    // the script's final verdict
        missing = 5,   // a required tool is missing
        disc = 6,      // verdict on a disc image
        unknown = 7,   // any other "event" string, all fields read
        text = 8,      // not an event: a plain text line, kept in message
    };
};

/// One parsed output line. Default: a text line with empty fields.
struct SetupEvent {
    int kind = EventKind::text;
    std::string game;      // catalogue id the event refers to
    std::string phase;     // step name
    std::string message;   // "message", else "text"; the whole line for text lines
    std::string id;        // tool or item id
    std::string name;      // tool or item display name
    std::string hint;      // advice to the user
    int done = 0;          // units finished
    int total = 0;         // units in all
    int code = 0;          // result code; for "result" without a number: 0 when ok, else 1
    bool blocking = false; // the missing item prevents the setup
    bool ok = false;       // success flag
    bool verified = false; // the disc image matched its checksum
    std::string url;       // "download"."url"
    std::string sha256;    // "download"."sha256", hex
    std::int64_t size = 0; // "download"."size", bytes
    std::vector<std::string> games;  // string elements of "games", in order
    std::string event;     // the "event" value as sent
    std::string serial;    // disc serial found
    std::string state;     // state word of a disc
    std::string path;      // file path
    std::string sha1;      // SHA-1 of a disc image, hex
    std::string reason;    // why a check failed
};

/// Turns one line (terminator already removed) into an event. Never throws,
/// never fails: anything that is not a JSON object with a string "event" is a
/// text line. Numbers are truncated toward zero; values outside the target
/// type (or infinite) are clamped to its range.
SetupEvent parse_event(const std::string& line);

/// What a run reported: its last result and its first error.
struct RunSummary {
    bool has_result = false;          // a result event was seen
    int code = -1;                    // code of the last result event
    std::string error;                // message of the first error event with a message
    std::vector<std::string> games;   // games of the last result event
};

/// Folds one event into the summary. Returns true when the summary changed.
bool summary_add(RunSummary& s, const SetupEvent& e);

/// The step's outcome: the script's own result code when it sent one, else the
/// process exit code when not 0, else 1 (exit 0 without a result is a failure).
int summary_exit(const RunSummary& s, int exit_code);

}  // namespace kvr
