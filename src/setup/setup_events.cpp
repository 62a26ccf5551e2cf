#include "setup/setup_events.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

namespace kvr {

namespace {

using json = nlohmann::json;

// Numbers truncated toward zero and clamped to T's range, so that -5e9,
// 1e300 or 2^64 give the nearest representable value instead of undefined
// behaviour. (A literal beyond double range, 1e400, is refused by the parser.)
template <typename T>
T clamp_unsigned(std::uint64_t u) {
    constexpr T hi = std::numeric_limits<T>::max();
    return u > static_cast<std::uint64_t>(hi) ? hi : static_cast<T>(u);
}

template <typename T>
T clamp_signed(std::int64_t i) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (i < static_cast<std::int64_t>(lo)) return lo;
    if (i > static_cast<std::int64_t>(hi)) return hi;
    return static_cast<T>(i);
}

template <typename T>
T clamp_double(double d) {
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // T's maximum may not be exactly representable as a double (int64);
    // -lo is the power of two just above it.
    if (t <= static_cast<double>(lo)) return lo;
    if (t >= -static_cast<double>(lo)) return hi;
    return static_cast<T>(t);
}

// The keys that are read. Top-level keys, then the members of "download".
enum class Key {
    other,
    event, game, phase, message, text, id, name, hint, done, total, code, ok, blocking, verified,
    download, games, serial, state, path, sha1, reason,
    url, sha256, size,
};

Key top_key(const std::string& k) {
    static const struct {
        const char* name;
        Key key;
    } keys[] = {
        {"event", Key::event},   {"game", Key::game},       {"phase", Key::phase},       {"message", Key::message},
        {"text", Key::text},     {"id", Key::id},           {"name", Key::name},         {"hint", Key::hint},
        {"done", Key::done},     {"total", Key::total},     {"code", Key::code},         {"ok", Key::ok},
        {"blocking", Key::blocking}, {"verified", Key::verified}, {"download", Key::download}, {"games", Key::games},
        {"serial", Key::serial}, {"state", Key::state},     {"path", Key::path},         {"sha1", Key::sha1},
        {"reason", Key::reason},
    };
    for (const auto& e : keys)
        if (k == e.name) return e.key;
    return Key::other;
}

Key download_key(const std::string& k) {
    if (k == "url") return Key::url;
    if (k == "sha256") return Key::sha256;
    if (k == "size") return Key::size;
    return Key::other;
}

// Reads one line as a stream of parser callbacks straight into the event's
// fields, without building a document: the reader thread parses every line
// a build prints, and this is several times faster than a tree.
//
// The rules match reading a parsed object: a key that occurs twice takes its
// last value; a value of the wrong type resets the field to its default.
class EventReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    SetupEvent e;
    bool has_event = false;    // "event" holds a string
    bool code_number = false;  // "code" holds a number
    std::string message, text;

    bool null() { return scalar(); }
    bool boolean(bool v) {
        if (!scalar()) return false;
        if (depth_ != 1) return true;
        switch (key_) {
        case Key::ok: e.ok = v; break;
        case Key::blocking: e.blocking = v; break;
        case Key::verified: e.verified = v; break;
        default: break;
        }
        return true;
    }
    bool number_integer(number_integer_t v) {
        return number(clamp_signed<int>(v), clamp_signed<std::int64_t>(v));
    }
    bool number_unsigned(number_unsigned_t v) {
        return number(clamp_unsigned<int>(v), clamp_unsigned<std::int64_t>(v));
    }
    bool number_float(number_float_t v, const string_t&) {
        return number(clamp_double<int>(v), clamp_double<std::int64_t>(v));
    }
    bool string(string_t& v) {
        if (!scalar()) return false;
        if (depth_ == 2 && in_games_) {
            e.games.push_back(std::move(v));
        } else if (depth_ == 2 && in_download_) {
            if (dl_key_ == Key::url) e.url = std::move(v);
            if (dl_key_ == Key::sha256) e.sha256 = std::move(v);
        } else if (depth_ == 1) {
            if (std::string* f = string_field(key_)) *f = std::move(v);
            if (key_ == Key::event) has_event = true;
        }
        return true;
    }
    bool binary(binary_t&) { return scalar(); }

    bool start_object(std::size_t) {
        if (depth_ > 0) {
            if (!scalar()) return false;
            if (depth_ == 1 && key_ == Key::download) in_download_ = true;
        }
        ++depth_;
        return true;
    }
    bool key(string_t& k) {
        if (depth_ == 1) key_ = top_key(k);
        if (depth_ == 2 && in_download_) dl_key_ = download_key(k);
        return true;
    }
    bool end_object() {
        if (--depth_ == 1) in_download_ = false;
        return true;
    }
    bool start_array(std::size_t) {
        if (!scalar()) return false;  // a top-level array is no event
        if (depth_ == 1 && key_ == Key::games) in_games_ = true;
        ++depth_;
        return true;
    }
    bool end_array() {
        if (--depth_ == 1) in_games_ = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Every value (scalar or the start of a container) passes here first: a
    // value outside an object ends the parse, and a top-level value resets
    // its field, so the last occurrence of a key decides.
    bool scalar() {
        if (depth_ == 0) return false;
        if (depth_ == 1) reset(key_);
        if (depth_ == 2 && in_download_) {
            if (dl_key_ == Key::url) e.url.clear();
            if (dl_key_ == Key::sha256) e.sha256.clear();
            if (dl_key_ == Key::size) e.size = 0;
        }
        return true;
    }

    bool number(int as_int, std::int64_t as_int64) {
        if (!scalar()) return false;
        if (depth_ == 1) {
            switch (key_) {
            case Key::done: e.done = as_int; break;
            case Key::total: e.total = as_int; break;
            case Key::code:
                e.code = as_int;
                code_number = true;
                break;
            default: break;
            }
        } else if (depth_ == 2 && in_download_ && dl_key_ == Key::size) {
            e.size = as_int64;
        }
        return true;
    }

    std::string* string_field(Key k) {
        switch (k) {
        case Key::event: return &e.event;
        case Key::game: return &e.game;
        case Key::phase: return &e.phase;
        case Key::message: return &message;
        case Key::text: return &text;
        case Key::id: return &e.id;
        case Key::name: return &e.name;
        case Key::hint: return &e.hint;
        case Key::serial: return &e.serial;
        case Key::state: return &e.state;
        case Key::path: return &e.path;
        case Key::sha1: return &e.sha1;
        case Key::reason: return &e.reason;
        default: return nullptr;
        }
    }

    void reset(Key k) {
        if (std::string* f = string_field(k)) {
            f->clear();
            if (k == Key::event) has_event = false;
            return;
        }
        switch (k) {
        case Key::done: e.done = 0; break;
        case Key::total: e.total = 0; break;
        case Key::code:
            e.code = 0;
            code_number = false;
            break;
        case Key::ok: e.ok = false; break;
        case Key::blocking: e.blocking = false; break;
        case Key::verified: e.verified = false; break;
        case Key::download:
            e.url.clear();
            e.sha256.clear();
            e.size = 0;
            break;
        case Key::games: e.games.clear(); break;
        default: break;
        }
    }

    int depth_ = 0;
    bool in_download_ = false;  // inside the top-level "download" object
    bool in_games_ = false;     // inside the top-level "games" array
    Key key_ = Key::other;      // key of the current top-level member
    Key dl_key_ = Key::other;   // key of the current "download" member
};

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

    EventReader r;
    bool ok = false;
    try {
        ok = json::sax_parse(line, &r, json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception&) {
        // Only resource exhaustion gets here; a line that cannot be held is text.
        ok = false;
    }
    if (!ok || !r.has_event) return text_line(line);

    SetupEvent e = std::move(r.e);
    e.kind = kind_of(e.event);
    e.message = r.message.empty() ? std::move(r.text) : std::move(r.message);
    if (!r.code_number) e.code = e.kind == EventKind::result ? (e.ok ? 0 : 1) : 0;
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
