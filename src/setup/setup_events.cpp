#include "setup/setup_events.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kvr {

namespace {

using json = nlohmann::json;

// Numbers truncated toward zero and clamped to T's range, so that -5e9,
// 1e300 or 2^64 give the nearest representable value instead of undefined
// behaviour. (A literal beyond double range, 1e400, is refused by the parser;
// tolerant_json turns it into the largest double first.)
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

// ---- What the scripts' own JSON writer (Python's json module) produces and
// a strict parser refuses: lone surrogate escapes ("\udcfc" for an
// undecodable file-name byte), raw invalid UTF-8, numbers beyond the double
// range (1e400, 10**400) and the literals NaN, Infinity and -Infinity.

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr const char* kHuge = "1.7976931348623157e308";  // the largest double

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none; `bad`
// is then the length of the maximal ill-formed part to replace (at least 1).
std::size_t utf8_sequence(const std::string& s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = byte(i);
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;  // no UTF-16 surrogates
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;  // nothing above U+10FFFF
    bad = 1;
    if (len == 0) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned b = byte(i + k);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return len;
}

int hex4(const std::string& s, std::size_t i) {
    if (i + 4 > s.size()) return -1;
    int v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// A JSON number token at s[i..end) whose value is beyond the double range
// (an underflow is fine: the parser reads it as 0).
bool overflows(const std::string& s, std::size_t i, std::size_t end) {
    double ignored = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + end, ignored);
    if (r.ec != std::errc::result_out_of_range) return false;
    // The decimal exponent of the first significant digit decides between
    // overflow and underflow.
    std::size_t k = i + (s[i] == '-' ? 1 : 0);
    long long lead = 0;  // exponent of the first non-zero digit, before the "e" part
    bool seen = false;
    long long int_digits = 0;
    for (; k < end && s[k] >= '0' && s[k] <= '9'; ++k)
        if (seen || s[k] != '0') seen = true, ++int_digits;
    lead = int_digits - 1;
    if (k < end && s[k] == '.') {
        long long zeros = 0;
        for (++k; k < end && s[k] >= '0' && s[k] <= '9'; ++k)
            if (!seen && s[k] == '0') ++zeros;
            else if (!seen) seen = true, lead = -zeros - 1;
    }
    long long exp = 0;
    if (k < end && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        const bool minus = k < end && s[k] == '-';
        if (k < end && (s[k] == '-' || s[k] == '+')) ++k;
        for (; k < end && s[k] >= '0' && s[k] <= '9'; ++k) exp = std::min(exp * 10 + (s[k] - '0'), 1000000LL);
        if (minus) exp = -exp;
    }
    return lead + exp >= 0;
}

// Whether s[i..end) is one number of the JSON grammar:
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(const std::string& s, std::size_t i, std::size_t end) {
    const auto digit = [&](std::size_t k) { return k < end && s[k] >= '0' && s[k] <= '9'; };
    std::size_t k = i;
    if (k < end && s[k] == '-') ++k;
    if (!digit(k)) return false;
    if (s[k] == '0') ++k;
    else while (digit(k)) ++k;
    if (k < end && s[k] == '.') {
        if (!digit(++k)) return false;
        while (digit(k)) ++k;
    }
    if (k < end && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < end && (s[k] == '+' || s[k] == '-')) ++k;
        if (!digit(k)) return false;
        while (digit(k)) ++k;
    }
    return k == end;
}

bool literal_at(const std::string& s, std::size_t i, std::string_view word) {
    return s.compare(i, word.size(), word) == 0;
}

// The line with every part that only Python's reader accepts replaced by
// what a strict parser reads the same way: U+FFFD for broken text, the
// largest double for numbers beyond it, 0 for NaN. Outside strings the
// structure is left as it is; a line that is no JSON stays no JSON.
std::string tolerant_json(const std::string& line) {
    std::string text;
    text.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            text.push_back(line[i++]);
            continue;
        }
        std::size_t bad = 1;
        const std::size_t len = utf8_sequence(line, i, bad);
        if (len > 0) {
            text.append(line, i, len);
            i += len;
        } else {
            text += kReplacement;
            i += bad;
        }
    }

    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (in_string) {
            if (c == '"') {
                in_string = false;
            } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
                const int unit = hex4(text, i + 2);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const bool paired = text.compare(i + 6, 2, "\\u") == 0 && hex4(text, i + 8) >= 0xDC00 &&
                                        hex4(text, i + 8) <= 0xDFFF;
                    if (paired) {
                        out.append(text, i, 12);
                        i += 12;
                    } else {
                        out += "\\uFFFD";
                        i += 6;
                    }
                    continue;
                }
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    out += "\\uFFFD";
                    i += 6;
                    continue;
                }
            } else if (c == '\\' && i + 1 < text.size()) {
                out.append(text, i, 2);  // an escaped quote or backslash does not end the string
                i += 2;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (literal_at(text, i, "NaN")) {
            out += "0";
            i += 3;
            continue;
        } else if (literal_at(text, i, "Infinity")) {
            out += kHuge;
            i += 8;
            continue;
        } else if (literal_at(text, i, "-Infinity")) {
            out += "-";
            out += kHuge;
            i += 9;
            continue;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && std::strchr("0123456789.eE+-", text[end]) != nullptr && text[end] != '\0')
                ++end;
            if (json_number(text, i, end) && overflows(text, i, end)) {
                if (c == '-') out += "-";
                out += kHuge;
            } else {
                out.append(text, i, end - i);
            }
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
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
        if (!ok) {
            // Only what a strict parse refused pays for the second look.
            const std::string fixed = tolerant_json(line);
            if (fixed != line) {
                r = EventReader{};
                ok = json::sax_parse(fixed, &r, json::input_format_t::json, /*strict=*/true,
                                     /*ignore_comments=*/false);
            }
        }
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
