#include "setup/setup_events.h"

#include <cmath>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

namespace kvr {

namespace {

using json = nlohmann::json;

const json& null_json() {
    static const json n;
    return n;
}

// Member lookup that never throws: a non-object or a missing key is null.
const json& member(const json& o, const char* key) {
    if (!o.is_object()) return null_json();
    auto it = o.find(key);
    return it == o.end() ? null_json() : *it;
}

// A JSON number truncated toward zero and clamped to T's range, so that
// 1e400, -5e9 or 2^64 give the nearest representable value instead of
// undefined behaviour. Anything that is not a number is 0.
template <typename T>
T clamp_number(const json& v) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(hi) ? hi : static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < static_cast<std::int64_t>(lo)) return lo;
        if (i > static_cast<std::int64_t>(hi)) return hi;
        return static_cast<T>(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isnan(d)) return 0;
        const double t = std::trunc(d);
        // hi may not be exactly representable as a double (int64); compare
        // against the power of two just above it.
        if (t <= static_cast<double>(lo)) return lo;
        if (t >= -static_cast<double>(lo)) return hi;
        return static_cast<T>(t);
    }
    return 0;
}

int num(const json& o, const char* key) { return clamp_number<int>(member(o, key)); }

std::string str(const json& o, const char* key) {
    const json& v = member(o, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

bool bool_value(const json& o, const char* key) {
    const json& v = member(o, key);
    return v.is_boolean() && v.get<bool>();
}

int kind_of(const std::string& e) {
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {
        {"phase", EventKind::phase}, {"progress", EventKind::progress}, {"log", EventKind::log},
        {"error", EventKind::error}, {"result", EventKind::result},     {"missing", EventKind::missing},
        {"disc", EventKind::disc},
    };
    for (const auto& k : kinds)
        if (e == k.name) return k.kind;
    return EventKind::unknown;
}

SetupEvent text_line(const std::string& line) {
    SetupEvent e;
    e.message = line;
    return e;
}

}  // namespace

SetupEvent parse_event(const std::string& line) {
    // The scripts write plain UTF-8; a byte-order mark is not standard JSON
    // text, so such a line stays a text line rather than being skipped over.
    if (line.empty() || line.compare(0, 3, "\xEF\xBB\xBF") == 0) return text_line(line);
    // The parser stops at a NUL byte as if the input ended there; JSON text
    // never contains one, so such a line is not an event.
    if (line.find('\0') != std::string::npos) return text_line(line);
    // Cheap pre-check: only objects can be events.
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || line[first] != '{') return text_line(line);

    json o;
    try {
        o = json::parse(line, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    } catch (const std::exception&) {
        // Only resource exhaustion gets here; a line that cannot be held is text.
        return text_line(line);
    }
    if (o.is_discarded() || !o.is_object()) return text_line(line);
    const json& ev = member(o, "event");
    if (!ev.is_string()) return text_line(line);

    SetupEvent e;
    e.event = ev.get<std::string>();
    e.kind = kind_of(e.event);
    e.game = str(o, "game");
    e.phase = str(o, "phase");
    e.message = str(o, "message");
    if (e.message.empty()) e.message = str(o, "text");
    e.id = str(o, "id");
    e.name = str(o, "name");
    e.hint = str(o, "hint");
    e.done = num(o, "done");
    e.total = num(o, "total");
    const json& code = member(o, "code");
    e.ok = bool_value(o, "ok");
    if (code.is_number())
        e.code = clamp_number<int>(code);
    else
        e.code = e.kind == EventKind::result ? (e.ok ? 0 : 1) : 0;
    e.blocking = bool_value(o, "blocking");
    e.verified = bool_value(o, "verified");
    const json& dl = member(o, "download");
    if (dl.is_object()) {
        e.url = str(dl, "url");
        e.sha256 = str(dl, "sha256");
        e.size = clamp_number<std::int64_t>(member(dl, "size"));
    }
    const json& games = member(o, "games");
    if (games.is_array())
        for (const auto& g : games)
            if (g.is_string()) e.games.push_back(g.get<std::string>());
    e.serial = str(o, "serial");
    e.state = str(o, "state");
    e.path = str(o, "path");
    e.sha1 = str(o, "sha1");
    e.reason = str(o, "reason");
    return e;
}

bool summary_add(RunSummary& s, const SetupEvent& e) {
    if (e.kind == EventKind::error) {
        if (!s.error.empty() || e.message.empty()) return false;
        s.error = e.message;
        return true;
    }
    if (e.kind == EventKind::result) {
        s.has_result = true;
        s.games = e.games;
        s.code = e.code;
        return true;
    }
    return false;
}

int summary_exit(const RunSummary& s, int exit_code) {
    if (s.has_result) return s.code;
    if (exit_code != 0) return exit_code;
    return 1;
}

}  // namespace kvr
