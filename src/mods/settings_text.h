#pragma once
// A light, line-based model of a settings text (settings.toml and friends):
// a list of tables, each a name and its raw entries. It recognises table
// headers and keys only; values are never interpreted, and every line it does
// not understand is kept as it is. An entry is one line, or a key line whose
// value goes on over further lines (an array or inline table whose brackets
// close later, a string in triple quotes) together with those lines: such a
// value moves as one. Used by the shared settings.
//
// A table keeps its entries in one piece of text, not one string per line:
// a file of 100 MB of blank lines must not cost gigabytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::settings_text {

struct Section {
    std::string name;  // trimmed and lowered; empty for the lines before the first header
    std::string body;  // the entries after the header, each ending in "\n" (line ends made "\n")
};

/// Text without leading and trailing white space.
std::string trim(const std::string& s);
std::string_view trim_view(std::string_view s);

/// The text up to the first "#" outside double quotes (the files use no
/// escapes, so every double quote toggles).
std::string without_comment(const std::string& s);

/// The lowered key of a "key = value" line or entry; empty for blank lines,
/// "#" comments and lines without "=".
std::string key_of(std::string_view line);

/// Where the entry that starts at `pos` of a section body ends: the index of
/// its last "\n" (or the body's size when there is none).
std::size_t entry_end(std::string_view body, std::size_t pos);

/// Calls `f(entry)` for each entry of a section body, without its final "\n";
/// a multi-line entry keeps its inner "\n".
template <class F>
void for_each_entry(std::string_view body, F&& f) {
    for (std::size_t pos = 0; pos < body.size();) {
        const std::size_t end = entry_end(body, pos);
        f(body.substr(pos, end - pos));
        pos = end + 1;
    }
}

/// False for an entry whose multi-line value never closes (its brackets or
/// triple quotes are still open at the end of the text): broken, or cut short.
bool entry_closed(std::string_view entry);

/// True when the text ends inside an unclosed multi-line value (which then
/// holds every line after its key line).
bool ends_in_open_value(const std::vector<Section>& sections);

/// Appends an entry (one line, or lines joined by "\n") to a section.
void add_entry(Section& section, std::string_view entry);

/// The entries of a section, each without its final "\n".
std::vector<std::string> entries_of(const Section& section);

/// A section from its name and entries (for tests and small texts).
Section make_section(std::string name, const std::vector<std::string>& entries);

/// Splits a text into sections. The first section always has the empty name.
/// "\r\n" and "\n" line ends are accepted; header lines are not stored, and a
/// line inside a multi-line value is never a header.
std::vector<Section> parse(const std::string& text);

/// The normalised text of a section list: "\n" line ends, headers as
/// "[name]" with one empty line before each (except at the very start),
/// trailing blank lines of every section dropped.
std::string join(const std::vector<Section>& sections);

/// Reads a whole file as bytes. False when it cannot be read (or is no
/// regular file: a FIFO in its place is not waited for); `out` is then left
/// as it was.
bool read_file(const std::string& path, std::string& out);

/// Replaces a file with `text`: writes path + ".tmp" (creating missing parent
/// folders), flushes it to the disk, then renames it over the target. False
/// on any failure, which is logged with the path and the reason; the target
/// is then untouched.
bool write_file(const std::string& path, const std::string& text);

}  // namespace kvr::settings_text
