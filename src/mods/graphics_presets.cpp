/*
 * Parses the preset list, finds the preset a settings text satisfies and writes a preset into such
 * a text. The three functions share line helpers and keep no state between calls. Values stay raw
 * from parse to apply, quotes included, so they are written back as the preset file had them; the
 * match compares them without quotes. Apply edits lines instead of regenerating the text, which
 * preserves foreign tables, keys and comments.
 */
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
using settings_text::without_comment;

struct KeyValue {
    bool ok = false;
    std::string key;
    std::string value;
};

// Splits at the first equals sign: `a = b = c` gives key `a` and value `b = c`. An empty value is
// accepted, an empty key is not.
KeyValue split_kv(const std::string& line) {
    const std::string s = trim(without_comment(line));
    const std::size_t eq = s.find('=');
    KeyValue kv;
    if (eq == std::string::npos) return kv;
    kv.key = trim(s.substr(0, eq));
    kv.value = trim(s.substr(eq + 1));
    kv.ok = !kv.key.empty();
    return kv;
}

// A double-bracket line (array of tables) and "[]" are not table headers.
std::string section_of(const std::string& line) {
    const std::string s = trim(without_comment(line));
    // Such lines return an empty string, the same as any line that is no header, so callers test
    // for empty rather than for an error.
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

// Accepts both line endings and adds no empty line for a final newline: "a\r\nb\n" gives "a" and
// "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::size_t end = nl;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.emplace_back(text, pos, end - pos);
        pos = nl + 1;
    }
    return lines;
}

struct Table {
    std::string id;
    std::string label;
    // Pairs in file order with the raw value, quotes included; the label is kept apart so that it
    // is not written into the settings.
    std::vector<std::pair<std::string, std::string>> values;
};

bool is_blank(const std::string& line) { return trim(line).empty(); }

}  // namespace

std::vector<LauncherPreset> graphics_presets_parse(const std::string& text, std::string* error) {
    if (error) error->clear();
    // Every error path returns through this, so a failed parse yields an empty list and never a
    // partial one. `error` may be null.
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return std::vector<LauncherPreset>{};
    };

    std::vector<Table> tables;
    std::vector<std::string> order;
    bool order_seen = false;

    for (const std::string& line : lines_of(text)) {
        std::string id = section_of(line);
        if (!id.empty()) {
            tables.push_back(Table{std::move(id), {}, {}});
            continue;
        }
        const KeyValue kv = split_kv(line);
        if (kv.ok) {
            if (tables.empty()) {
                // Before the first table `order` is the sole key allowed. Further down it would be
                // read as a preset value and refused, since a list is neither a string nor a
                // boolean.
                if (kv.key != "order") return fail("unbekannter Schlüssel " + kv.key);
                const std::string& v = kv.value;
                if (v.size() < 2 || v.front() != '[' || v.back() != ']')
                    return fail("order ist keine Liste in einer Zeile");
                const std::string items = v.substr(1, v.size() - 2);
                std::size_t pos = 0;
                // The `<=` also lets an empty list make one pass. Setting `pos` past the last
                // comma, or past the end, is what ends the loop.
                while (pos <= items.size()) {
                    std::size_t comma = items.find(',', pos);
                    if (comma == std::string::npos) comma = items.size();
                    const std::string item = trim(items.substr(pos, comma - pos));
                    pos = comma + 1;
                    // Empty items are skipped, so a trailing comma as in `["a", "b",]` is allowed.
                    if (item.empty()) continue;
                    // The split ignores quotes, so an id containing a comma falls apart and is
                    // refused here.
                    if (!is_quoted(item)) return fail("order enthält " + item);
                    order.push_back(normal(item));
                }
                order_seen = true;
            } else {
                Table& t = tables.back();
                if (kv.key == "label") {
                    if (!is_quoted(kv.value)) return fail("[" + t.id + "] label ist keine Zeichenkette");
                    t.label = normal(kv.value);
                } else {
                    if (!is_quoted(kv.value) && kv.value != "true" && kv.value != "false")
                        return fail("[" + t.id + "] " + kv.key + " ist weder Zeichenkette noch true/false");
                    t.values.emplace_back(kv.key, kv.value);
                }
            }
            continue;
        }
        // Reached by lines that are neither header nor pair. Blank and comment lines pass;
        // anything else rejects the whole file.
        if (!is_blank(without_comment(line))) return fail("Zeile nicht lesbar: " + line);
    }

    if (!order_seen) return fail("kein order");

    // Maps rather than nested loops: a file of millions of ids must not take
    // quadratic time.
    std::unordered_map<std::string_view, const Table*> last_table;
    // The views and pointers refer into `tables`, which must not grow or change from here on.
    for (const Table& t : tables) last_table[t.id] = &t;  // the last table of an id counts
    std::unordered_set<std::string_view> listed;

    std::vector<LauncherPreset> result;
    // The result follows `order`, not the position of the tables. A table missing from `order` is
    // left out without an error, though its lines were checked above.
    for (const std::string& id : order) {
        if (!listed.insert(id).second) return fail(id + " doppelt in order");
        const auto it = last_table.find(id);
        if (it == last_table.end()) return fail("keine Tabelle [" + id + "]");
        const Table& t = *it->second;
        if (t.label.empty()) return fail("[" + id + "] ohne label");
        // A preset without values would satisfy any settings text in graphics_presets_match, so it
        // is refused here.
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
    for (const std::string& line : lines_of(text)) {
        const std::string name = section_of(line);
        if (!name.empty()) {
            in_video = name == "video";
            continue;
        }
        if (!in_video) continue;
        KeyValue kv = split_kv(line);
        // Later assignments overwrite earlier ones. Values are stored unquoted, in the form the
        // comparison below uses.
        if (kv.ok) video[std::move(kv.key)] = normal(kv.value);
    }

    for (std::size_t i = 0; i < presets.size(); ++i) {
        bool all = true;
        for (const auto& [key, value] : presets[i].values) {
            const auto it = video.find(key);
            if (it == video.end() || it->second != normal(value)) {
                all = false;
                break;
            }
        }
        // The first preset whose values all agree wins, so list order decides between presets that
        // overlap. Extra keys in the settings do not prevent a match.
        if (all) return static_cast<int>(i);
    }
    return -1;
}

std::string graphics_presets_apply(const std::string& text, const LauncherPreset& preset) {
    std::vector<std::string> lines = lines_of(text);

    // h: header of the first video table; e: its last non-blank line.
    std::size_t h = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (section_of(lines[i]) == "video") {
            h = i;
            break;
        }
    }
    std::size_t e = h;
    if (h < lines.size()) {
        // Stops at the next table header. Comment lines count as non-blank, so new keys go below
        // them but above the blank lines that separate the tables.
        for (std::size_t i = h + 1; i < lines.size() && section_of(lines[i]).empty(); ++i)
            if (!is_blank(lines[i])) e = i;
    } else {
        while (!lines.empty() && is_blank(lines.back())) lines.pop_back();
        if (!lines.empty()) lines.emplace_back();
        lines.emplace_back("[video]");
        // Header and last line coincide, so the key list below starts empty and the first new key
        // lands right under the header.
        h = e = lines.size() - 1;
    }

    // Keys of the table's lines h+1..e, worked out once; empty where the line
    // is no key-value pair. keys[i] belongs to lines[h + 1 + i].
    std::vector<std::string> keys;
    keys.reserve(e - h + preset.values.size());
    for (std::size_t i = h + 1; i <= e; ++i) {
        KeyValue kv = split_kv(lines[i]);
        keys.push_back(kv.ok ? std::move(kv.key) : std::string());
    }

    for (const auto& [key, value] : preset.values) {
        const std::string line = key + " = " + value;
        bool replaced = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!keys[i].empty() && keys[i] == key) {
                // The search goes on after a hit, so duplicates of the key get the same value and
                // the last one, which decides the match, cannot keep an old setting. The whole
                // line is replaced, including a trailing comment.
                lines[h + 1 + i] = line;
                replaced = true;
            }
        }
        if (!replaced) {
            // Inserting behind `e` leaves the lines before it in place. With h = 2 and e = 4 the
            // new line gets index 5 and its key becomes keys[2], so the offset h + 1 + i still
            // holds.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(e + 1), line);
            KeyValue kv = split_kv(line);
            keys.push_back(kv.ok ? std::move(kv.key) : std::string());
            ++e;
        }
    }

    std::string out;
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 1;
    out.reserve(size);
    // Each line ends in a plain newline, so CRLF input comes out with LF and a missing final
    // newline is added.
    for (const std::string& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace kvr
