#include "mods/settings_text.h"

#include <SDL3/SDL_log.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths.h"

namespace kvr::settings_text {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool header_form(const std::string& s) { return s.size() > 2 && s.front() == '[' && s.back() == ']' && s[1] != '['; }

// True for a table header; `name` is then its trimmed, lowered name. A
// comment after the closing bracket is allowed: the games and the preset
// module read such a line as a header too, and treating it as a plain line
// would file the table's settings under the previous table (and a later
// merge would add a second table of the same name).
bool header_name(const std::string& line, std::string& name) {
    std::string s = trim(line);
    if (!header_form(s)) {
        if (s.find('#') == std::string::npos) return false;
        s = trim(without_comment(s));
        if (!header_form(s)) return false;
    }
    // "[ ]" names nothing: as a header it would vanish on writing and hand
    // its lines to the table before it, so it stays an ordinary line.
    const std::string inner = trim(s.substr(1, s.size() - 2));
    if (inner.empty()) return false;
    name = lower(inner);
    return true;
}

}  // namespace

std::string trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string without_comment(const std::string& s) {
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        else if (s[i] == '#' && !quoted) return s.substr(0, i);
    }
    return s;
}

std::string key_of(const std::string& line) {
    const std::string s = trim(line);
    if (s.empty() || s.front() == '#') return {};
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos) return {};
    return lower(trim(s.substr(0, eq)));
}

std::vector<Section> parse(const std::string& text) {
    std::vector<Section> sections(1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::size_t end = nl;
        if (end > pos && text[end - 1] == '\r') --end;
        std::string line(text, pos, end - pos);
        pos = nl + 1;

        std::string name;
        if (header_name(line, name)) sections.push_back(Section{std::move(name), {}});
        else sections.back().lines.push_back(std::move(line));
    }
    return sections;
}

std::string join(const std::vector<Section>& sections) {
    std::string out;
    for (const Section& s : sections) {
        std::size_t n = s.lines.size();
        while (n > 0 && trim(s.lines[n - 1]).empty()) --n;
        if (!s.name.empty()) {
            if (!out.empty()) out += '\n';
            out += '[';
            out += s.name;
            out += "]\n";
        }
        for (std::size_t i = 0; i < n; ++i) {
            out += s.lines[i];
            out += '\n';
        }
    }
    return out;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return false;
    std::string content;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) content.append(buf, static_cast<std::size_t>(in.gcount()));
    // A read error (a folder opens fine on some systems but cannot be read)
    // is not the end of the file.
    if (in.bad()) return false;
    out = std::move(content);
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    const std::filesystem::path target = fs_path(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

    std::filesystem::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream outf(tmp, std::ios::binary | std::ios::trunc);
        if (!outf) return false;
        outf.write(text.data(), static_cast<std::streamsize>(text.size()));
        outf.close();
        // Checked after close: a failed flush must not reach the rename.
        if (!outf) {
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        SDL_Log("kvr-collection: %s nicht geschrieben: %s", path.c_str(), ec.message().c_str());
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return false;
    }
    return true;
}

}  // namespace kvr::settings_text
