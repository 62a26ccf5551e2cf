#include "mods/graphics_presets.h"

#include <cctype>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "mods/settings_text.h"

namespace kvr {

namespace {

// Line utilities shared by the parser, the match and the apply. They take
// bytes as they come: the file's encoding is not interpreted.

using settings_text::trim;
using settings_text::trim_view;
using settings_text::without_comment;

struct KeyValue {
    bool ok = false;
    std::string key;
    std::string value;
};

KeyValue split_kv(std::string_view line) {
    KeyValue kv;
    if (line.find('=') == std::string_view::npos) return kv;  // most lines of a big file: no copy
    const std::string s = trim(without_comment(std::string(line)));
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos) return kv;
    kv.key = trim(s.substr(0, eq));
    kv.value = trim(s.substr(eq + 1));
    kv.ok = !kv.key.empty();
    return kv;
}

// A double-bracket line (array of tables) and "[]" are not table headers.
std::string section_of(std::string_view line) {
    if (line.find('[') == std::string_view::npos) return {};
    const std::string s = trim(without_comment(std::string(line)));
    if (s.size() > 2 && s.front() == '[' && s.back() == ']' && s[1] != '[')
        return trim(s.substr(1, s.size() - 2));
    return {};
}

// The second quote must be the last character, so `"a"b"` is refused, and so is a string with an
// escaped quote inside. `""` passes as an empty string.
bool is_quoted(const std::string& v) {
    return v.size() >= 2 && v.front() == '"' && v.back() == '"' &&
           v.find('"', 1) == v.size() - 1;
}

// Makes `"true"` and `true` compare equal in the match.
std::string normal(const std::string& v) { return is_quoted(v) ? v.substr(1, v.size() - 2) : v; }

bool is_blank(std::string_view line) { return trim_view(line).empty(); }

// Calls f(line) for each line of `text`: split at "\n", one trailing "\r"
// removed, no line for the piece after a final "\n". The lines are views
// into `text`: a text of a hundred million short lines must not become a
// hundred million strings. `f` returns false to stop.
template <class F>
void each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::size_t end = nl;
        if (end > pos && text[end - 1] == '\r') --end;
        if (!f(text.substr(pos, end - pos))) return;
        pos = nl + 1;
    }
}

struct Table {
    std::string id;
    std::string label;
    // Pairs in file order with the raw value, quotes included; the label is kept apart so that it
    // is not written into the settings.
    std::vector<std::pair<std::string, std::string>> values;
};

// What the parser has read so far.
struct ParseState {
    std::vector<Table> tables;
    std::vector<std::string> order;
    bool order_seen = false;
};

// One line of the preset file; the message when it fails the parse.
std::string parse_line(std::string_view line, ParseState& st) {
    std::string id = section_of(line);
    if (!id.empty()) {
        st.tables.push_back(Table{std::move(id), {}, {}});
        return {};
    }
    const KeyValue kv = split_kv(line);
    if (!kv.ok) {
        if (!is_blank(without_comment(std::string(line)))) return "Zeile nicht lesbar: " + std::string(line);
        return {};
    }
    if (st.tables.empty()) {
        if (kv.key != "order") return "unbekannter Schlüssel " + kv.key;
        const std::string& v = kv.value;
        if (v.size() < 2 || v.front() != '[' || v.back() != ']') return "order ist keine Liste in einer Zeile";
        const std::string items = v.substr(1, v.size() - 2);
        std::size_t pos = 0;
        while (pos <= items.size()) {
            std::size_t comma = items.find(',', pos);
            if (comma == std::string::npos) comma = items.size();
            const std::string item = trim(items.substr(pos, comma - pos));
            pos = comma + 1;
            if (item.empty()) continue;
            if (!is_quoted(item)) return "order enthält " + item;
            st.order.push_back(normal(item));
        }
        st.order_seen = true;
        return {};
    }
    Table& t = st.tables.back();
    if (kv.key == "label") {
        if (!is_quoted(kv.value)) return "[" + t.id + "] label ist keine Zeichenkette";
        t.label = normal(kv.value);
    } else {
        if (!is_quoted(kv.value) && kv.value != "true" && kv.value != "false")
            return "[" + t.id + "] " + kv.key + " ist weder Zeichenkette noch true/false";
        t.values.emplace_back(kv.key, kv.value);
    }
    return {};
}

}  // namespace

std::vector<LauncherPreset> graphics_presets_parse(const std::string& text, std::string* error) {
    if (error) error->clear();
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return std::vector<LauncherPreset>{};
    };

    ParseState st;
    std::string failure;
    each_line(text, [&](std::string_view line) {
        failure = parse_line(line, st);
        return failure.empty();
    });
    if (!failure.empty()) return fail(std::move(failure));
    if (!st.order_seen) return fail("kein order");

    // Maps rather than nested loops: a file of millions of ids must not take
    // quadratic time.
    std::unordered_map<std::string_view, const Table*> last_table;
    for (const Table& t : st.tables) last_table[t.id] = &t;  // the last table of an id counts
    std::unordered_set<std::string_view> listed;

    std::vector<LauncherPreset> result;
    for (const std::string& id : st.order) {
        if (!listed.insert(id).second) return fail(id + " doppelt in order");
        const auto it = last_table.find(id);
        if (it == last_table.end()) return fail("keine Tabelle [" + id + "]");
        const Table& t = *it->second;
        if (t.label.empty()) return fail("[" + id + "] ohne label");
        if (t.values.empty()) return fail("[" + id + "] setzt nichts");
        result.push_back(LauncherPreset{t.id, t.label, t.values});
    }
    return result;
}

int graphics_presets_match(const std::vector<LauncherPreset>& presets, const std::string& text) {
    // Only the last occurrence of a key decides, so a map of the last values
    // is all the match needs.
    std::unordered_map<std::string, std::string> video;
    bool in_video = false;
    each_line(text, [&](std::string_view line) {
        const std::string name = section_of(line);
        if (!name.empty()) {
            in_video = name == "video";
            return true;
        }
        if (!in_video) return true;
        KeyValue kv = split_kv(line);
        if (kv.ok) video[std::move(kv.key)] = normal(kv.value);
        return true;
    });

    for (std::size_t i = 0; i < presets.size(); ++i) {
        bool all = true;
        for (const auto& [key, value] : presets[i].values) {
            const auto it = video.find(key);
            if (it == video.end() || it->second != normal(value)) {
                all = false;
                break;
            }
        }
        if (all) return static_cast<int>(i);
    }
    return -1;
}

std::string graphics_presets_apply(const std::string& text, const LauncherPreset& preset) {
    // One pass finds the first video table: the index of its header line and
    // of its last non-blank line, and the last non-blank line of the text.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t index = 0, header = kNone, last = kNone, last_in_text = kNone;
    bool inside = false;
    each_line(text, [&](std::string_view line) {
        const std::string name = section_of(line);
        if (!name.empty()) {
            inside = header == kNone && name == "video";
            if (inside) header = last = index;
        } else if (inside && !is_blank(line)) {
            last = index;
        }
        if (!is_blank(line)) last_in_text = index;
        ++index;
        return true;
    });

    // The value each key ends up with: a key the preset names twice takes
    // its last value (each occurrence replaces the line the one before wrote).
    std::unordered_map<std::string_view, std::string_view> value_of;
    for (const auto& [key, value] : preset.values) value_of[key] = value;
    std::unordered_set<std::string_view> written;  // keys the table already has, or that were added

    std::string out;
    out.reserve(text.size() + 64 + preset.values.size() * 32);
    const auto put = [&](std::string_view line) {
        out.append(line);
        out += '\n';
    };
    // New keys after the table's last non-blank line, in the preset's order.
    const auto add_missing = [&] {
        for (const auto& [key, value] : preset.values) {
            if (!written.insert(key).second) continue;
            out += key;
            out += " = ";
            out.append(value_of[key]);
            out += '\n';
        }
    };

    if (header == kNone) {
        // No video table: one is appended, after one empty line when the
        // text (without its trailing blank lines) is not empty.
        index = 0;
        each_line(text, [&](std::string_view line) {
            if (last_in_text == kNone || index > last_in_text) return false;
            put(line);
            ++index;
            return true;
        });
        if (last_in_text != kNone) out += '\n';
        out += "[video]\n";
        add_missing();
        return out;
    }

    index = 0;
    each_line(text, [&](std::string_view line) {
        if (index > header && index <= last) {
            const KeyValue kv = split_kv(line);
            const auto it = kv.ok ? value_of.find(kv.key) : value_of.end();
            if (it != value_of.end()) {
                written.insert(it->first);
                out += it->first;
                out += " = ";
                out.append(it->second);
                out += '\n';
            } else {
                put(line);
            }
        } else {
            put(line);
        }
        if (index == last) add_missing();
        ++index;
        return true;
    });
    return out;
}

}  // namespace kvr
