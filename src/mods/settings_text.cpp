#include "mods/settings_text.h"

#include <SDL3/SDL_log.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace kvr::settings_text {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool header_form(std::string_view s) { return s.size() > 2 && s.front() == '[' && s.back() == ']' && s[1] != '['; }

// True for a table header; `name` is then its trimmed, lowered name. A
// comment after the closing bracket is allowed: the games and the preset
// module read such a line as a header too, and treating it as a plain line
// would file the table's settings under the previous table (and a later
// merge would add a second table of the same name).
bool header_name(std::string_view line, std::string& name) {
    std::string_view s = trim_view(line);
    if (s.empty() || s.front() != '[') return false;
    std::string uncommented;
    if (!header_form(s)) {
        if (s.find('#') == std::string_view::npos) return false;
        uncommented = without_comment(std::string(s));
        s = trim_view(uncommented);
        if (!header_form(s)) return false;
    }
    // "[ ]" names nothing: as a header it would vanish on writing and hand
    // its lines to the table before it, so it stays an ordinary line. So does
    // "[ [x]": written back without the blank it would read as "[[x]", a
    // doubled bracket, and the table would turn into a line on the next read.
    const std::string_view inner = trim_view(s.substr(1, s.size() - 2));
    if (inner.empty() || inner.front() == '[') return false;
    name = lower(inner);
    return true;
}

// Follows a TOML value over one line at a time: brackets and braces opened
// and not yet closed, and a string in triple quotes not yet closed. Quotes,
// escapes and comments are honoured so that a "[" inside a string or after
// a "#" does not count.
class ValueScan {
public:
    // Feeds one line (the first one: the text after "="); true when the value
    // is complete at its end.
    bool line(std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            switch (state_) {
            case State::MultiBasic:
                if (c == '\\') ++i;
                else if (s.compare(i, 3, "\"\"\"") == 0) state_ = State::Value, i += 2;
                continue;
            case State::MultiLiteral:
                if (s.compare(i, 3, "'''") == 0) state_ = State::Value, i += 2;
                continue;
            case State::Basic:
                if (c == '\\') ++i;
                else if (c == '"') state_ = State::Value;
                continue;
            case State::Literal:
                if (c == '\'') state_ = State::Value;
                continue;
            case State::Value:
                break;
            }
            if (c == '#') break;
            if (c == '"') {
                if (s.compare(i, 3, "\"\"\"") == 0) state_ = State::MultiBasic, i += 2;
                else state_ = State::Basic;
            } else if (c == '\'') {
                if (s.compare(i, 3, "'''") == 0) state_ = State::MultiLiteral, i += 2;
                else state_ = State::Literal;
            } else if (c == '[' || c == '{') {
                ++depth_;
            } else if ((c == ']' || c == '}') && depth_ > 0) {
                --depth_;
            }
        }
        // A one-line string cannot go on; an unclosed one is just broken.
        if (state_ == State::Basic || state_ == State::Literal) state_ = State::Value;
        return depth_ == 0 && state_ == State::Value;
    }

private:
    enum class State { Value, Basic, Literal, MultiBasic, MultiLiteral };
    State state_ = State::Value;
    std::size_t depth_ = 0;
};

// The value text of a key line (after the first "="), or nothing when the
// line has no key.
bool value_of_key_line(std::string_view line, std::string_view& value) {
    if (key_of(line).empty()) return false;
    value = line.substr(line.find('=') + 1);
    return true;
}

// One line of `text` from `pos`: its content without the line end and one
// "\r", and where the next line starts.
std::string_view next_line(std::string_view text, std::size_t pos, std::size_t& next) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    next = nl + 1;
    std::size_t end = nl;
    if (end > pos && text[end - 1] == '\r') --end;
    return text.substr(pos, end - pos);
}

}  // namespace

std::string_view trim_view(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(const std::string& s) { return std::string(trim_view(s)); }

std::string without_comment(const std::string& s) {
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        else if (s[i] == '#' && !quoted) return s.substr(0, i);
    }
    return s;
}

std::string key_of(std::string_view line) {
    const std::string_view s = trim_view(line);
    if (s.empty() || s.front() == '#') return {};
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return {};
    return lower(trim_view(s.substr(0, eq)));
}

std::size_t entry_end(std::string_view body, std::size_t pos) {
    std::size_t next = 0;
    const std::string_view first = next_line(body, pos, next);
    const std::size_t first_end = std::min(next - 1, body.size());
    std::string_view value;
    if (!value_of_key_line(first, value)) return first_end;
    ValueScan scan;
    if (scan.line(value)) return first_end;
    // The value goes on; a value still open at the end takes the rest.
    std::size_t end = first_end;
    while (next < body.size()) {
        const std::string_view more = next_line(body, next, next);
        end = std::min(next - 1, body.size());
        if (scan.line(more)) break;
    }
    return end;
}

bool entry_closed(std::string_view entry) {
    std::size_t next = 0;
    std::string_view line = next_line(entry, 0, next);
    std::string_view value;
    if (!value_of_key_line(line, value)) return true;
    ValueScan scan;
    if (scan.line(value)) return true;
    while (next <= entry.size()) {
        line = next_line(entry, next, next);
        if (scan.line(line)) return true;
    }
    return false;
}

bool ends_in_open_value(const std::vector<Section>& sections) {
    if (sections.empty()) return false;
    const std::string_view body = sections.back().body;
    if (body.empty()) return false;
    // An open value runs to the end, so only the last entry can be one.
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < body.size();) {
        start = pos;
        pos = entry_end(body, pos) + 1;
    }
    return !entry_closed(body.substr(start, body.size() - start - 1));
}

void add_entry(Section& section, std::string_view entry) {
    section.body.append(entry);
    section.body += '\n';
}

std::vector<std::string> entries_of(const Section& section) {
    std::vector<std::string> out;
    for_each_entry(section.body, [&](std::string_view e) { out.emplace_back(e); });
    return out;
}

Section make_section(std::string name, const std::vector<std::string>& entries) {
    Section s{std::move(name), {}};
    for (const std::string& e : entries) add_entry(s, e);
    return s;
}

std::vector<Section> parse(const std::string& text) {
    std::vector<Section> sections(1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = 0;
        const std::string_view line = next_line(text, pos, next);
        pos = next;

        std::string name;
        if (header_name(line, name)) {
            sections.push_back(Section{std::move(name), {}});
            continue;
        }
        Section& s = sections.back();
        add_entry(s, line);
        std::string_view value;
        if (!value_of_key_line(line, value)) continue;
        ValueScan scan;
        // The lines of a multi-line value belong to it, whatever they look
        // like (a "[1, 2]" inside an array is no table header).
        for (bool done = scan.line(value); !done && pos < text.size();) {
            const std::string_view more = next_line(text, pos, next);
            pos = next;
            add_entry(s, more);
            done = scan.line(more);
        }
    }
    return sections;
}

std::string join(const std::vector<Section>& sections) {
    std::size_t size = 0;
    for (const Section& s : sections) size += s.name.size() + s.body.size() + 4;
    std::string out;
    out.reserve(size);
    for (const Section& s : sections) {
        // Up to the end of the last line that is not blank.
        const std::string_view body = s.body;
        std::size_t keep = body.size();
        while (keep > 0) {
            const std::size_t line_end = body[keep - 1] == '\n' ? keep - 1 : keep;
            const std::size_t prev = line_end > 0 ? body.rfind('\n', line_end - 1) : std::string_view::npos;
            const std::size_t start = prev == std::string_view::npos ? 0 : prev + 1;
            if (!trim_view(body.substr(start, line_end - start)).empty()) break;
            keep = start;
        }
        if (!s.name.empty()) {
            if (!out.empty()) out += '\n';
            out += '[';
            out += s.name;
            out += "]\n";
        }
        out.append(body.substr(0, keep));
        if (keep > 0 && body[keep - 1] != '\n') out += '\n';
    }
    return out;
}

bool read_file(const std::string& path, std::string& out) {
    InputFile in;
    std::error_code ec;
    if (!in.open(path, ec)) return false;
    std::string content;
    char buf[65536];
    for (;;) {
        const std::int64_t n = in.read(buf, sizeof buf, ec);
        if (n < 0) return false;  // a read error is not the end of the file
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    out = std::move(content);
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    const std::filesystem::path target = fs_path(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

    std::filesystem::path tmp_path = target;
    tmp_path += ".tmp";
    const std::string tmp = path_utf8(tmp_path);
    // A settings file that is not written is a setting the player loses:
    // every failure says where and why.
    const auto failed = [&](const std::error_code& why) {
        SDL_Log("kvr-collection: %s nicht geschrieben: %s (%s)", path.c_str(), file_error_text(why).c_str(),
                why.message().c_str());
        std::error_code ignored;
        std::filesystem::remove(tmp_path, ignored);
        return false;
    };
    if (!write_file_data(tmp, text.data(), text.size(), false, ec)) {
        // Only a sibling of ours is removed: a folder in its place is not.
        if (std::error_code st; std::filesystem::is_directory(std::filesystem::symlink_status(tmp_path, st))) {
            SDL_Log("kvr-collection: %s nicht geschrieben: %s (%s)", path.c_str(), file_error_text(ec).c_str(),
                    ec.message().c_str());
            return false;
        }
        return failed(ec);
    }
    if (!replace_file(tmp, path_utf8(target), ec)) return failed(ec);
    return true;
}

}  // namespace kvr::settings_text
