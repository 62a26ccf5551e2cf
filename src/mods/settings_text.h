#pragma once
// A light, line-based model of a settings text (settings.toml and friends):
// a list of tables, each a name and its raw lines. It recognises table
// headers and keys only; values are never interpreted, and every line it does
// not understand is kept as it is. Used by the shared settings.
#include <string>
#include <vector>

namespace kvr::settings_text {

struct Section {
    std::string name;                // trimmed and lowered; empty for the lines before the first header
    std::vector<std::string> lines;  // raw lines after the header, without line ends
};

/// Text without leading and trailing white space.
std::string trim(const std::string& s);

/// The text up to the first "#" outside double quotes (the files use no
/// escapes, so every double quote toggles).
std::string without_comment(const std::string& s);

/// The lowered key of a "key = value" line; empty for blank lines, "#"
/// comments and lines without "=".
std::string key_of(const std::string& line);

/// Splits a text into sections. The first section always has the empty name.
/// "\r\n" and "\n" line ends are accepted; header lines are not stored.
std::vector<Section> parse(const std::string& text);

/// The normalised text of a section list: "\n" line ends, headers as
/// "[name]" with one empty line before each (except at the very start),
/// trailing blank lines of every section dropped.
std::string join(const std::vector<Section>& sections);

/// Reads a whole file as bytes. False when it cannot be read; `out` is then
/// left as it was.
bool read_file(const std::string& path, std::string& out);

/// Replaces a file with `text`: writes path + ".tmp" (creating missing parent
/// folders), checks it, then renames it over the target. False on any
/// failure; the target is then untouched. A failed rename is logged.
bool write_file(const std::string& path, const std::string& text);

}  // namespace kvr::settings_text
