/*
 * Builds one text from the licence files under the project folder: three fixed sources first, then
 * the regular files of the runtime's licence folder in sorted order. Files that are missing or
 * empty are left out.
 */
#include "wizard/wizard_licenses.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "wizard/wizard.h"

namespace fs = std::filesystem;

namespace kvr {

namespace {

struct Source {
    std::string label;
    fs::path file;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses the type the directory entry already knows, unless it is a symlink or the query fails; then
// the path is asked, which follows the link to its target.
bool regular_entry(const fs::directory_entry& e) {
    std::error_code ec;
    const bool cached_link = e.is_symlink(ec);
    if (!ec && !cached_link) {
        const bool file = e.is_regular_file(ec);
        if (!ec) return file;
    }
    return fs::is_regular_file(e.path(), ec);
}

}  // namespace

void load_licenses(Wizard& w) {
    if (!w.licence_text.empty()) return;
    const fs::path root = fs_path(w.root);
    std::vector<Source> sources = {
        {"velkor (PolyForm Noncommercial 1.0.0)", root / "velkor" / "LICENSE"},
        {"quorvi-ui (MIT)", root / "quorvi-ui" / "LICENSE"},
        {"OpenBIOS (MIT)", root / "velkor" / "bios" / "OpenBIOS.LICENSE"},
    };
    std::vector<fs::path> extra;
    std::error_code ec;
    if (!w.root.empty())
        for (fs::directory_iterator it(root / "velkor" / "runtime" / "licenses", ec), end; !ec && it != end;
             it.increment(ec))
            if (regular_entry(*it)) extra.push_back(it->path());
    // Directory iteration has no fixed order; sorting keeps the text the same from run to run.
    std::sort(extra.begin(), extra.end());
    for (const fs::path& p : extra) sources.push_back({path_utf8(p.filename()), p});

    std::string text;
    for (const Source& s : sources) {
        const std::string content = w.root.empty() ? std::string() : read_all(s.file);
        if (content.empty()) continue;
        text += "==== " + s.label + " ====\n\n" + content + "\n\n";
    }
    // The fallback is not empty either, so a later call returns at the top and does not read the
    // folder again.
    w.licence_text = text.empty() ? "Keine Lizenztexte gefunden (Projektordner unvollständig?)." : std::move(text);
}

}  // namespace kvr
