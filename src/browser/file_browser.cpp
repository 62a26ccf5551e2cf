#include "browser/file_browser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "collection/utf8_text.h"
#include "platform/folder_read.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kvr {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The key that sorts names the way people expect, compared byte by byte:
// letter case folded, and every run of digits written as "0", its length
// without leading zeros and the digits, so that numbers sort by value
// ("Track 2" before "Track 10"). "0" sorts against any other character as
// a digit would.
std::string sort_key(const std::string& name) {
    std::string key;
    key.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size();) {
        if (!is_digit(name[i])) {
            key.push_back(fold(name[i++]));
            continue;
        }
        while (i + 1 < name.size() && name[i] == '0' && is_digit(name[i + 1])) ++i;
        std::size_t end = i;
        while (end < name.size() && is_digit(name[end])) ++end;
        key.push_back('0');
        key.push_back(static_cast<char>(end - i));
        key.append(name, i, end - i);
        i = end;
    }
    return key;
}

bool starts_with_folded(const std::string& label, const std::string& prefix) {
    if (prefix.size() > label.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (fold(label[k]) != fold(prefix[k])) return false;
    return true;
}

std::string extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string e = name.substr(dot + 1);
    for (auto& c : e) c = fold(c);
    return e;
}

EntryKind kind_of(FolderItemKind k) {
    switch (k) {
    case FolderItemKind::File: return EntryKind::File;
    case FolderItemKind::Folder: return EntryKind::Folder;
    case FolderItemKind::DeadLink: return EntryKind::DeadLink;
    case FolderItemKind::LoopLink: return EntryKind::LoopLink;
    default: return EntryKind::Other;
    }
}

// "/" for "/", "C:/" for a drive root, else without a trailing "/".
bool is_root(const std::string& p) {
    return p == "/" || (p.size() == 3 && p[1] == ':' && p[2] == '/');
}

std::string trim_trailing(std::string p) {
    while (p.size() > 1 && p.back() == '/' && !is_root(p)) p.pop_back();
    return p;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parent_of(const std::string& folder) {
    if (is_root(folder)) return folder;
    const auto cut = folder.find_last_of('/');
    if (cut == std::string::npos) return folder;
    if (cut == 0) return "/";
    if (cut == 2 && folder[1] == ':') return folder.substr(0, 3);
    if (folder.compare(0, 2, "//") == 0 && std::count(folder.begin(), folder.end(), '/') <= 3) return folder;
    return folder.substr(0, cut);
}

std::string name_in_parent(const std::string& folder) {
    const auto cut = folder.find_last_of('/');
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

std::string normal_path(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(fs_path(p), ec);
    if (ec) return trim_trailing(p);
    return trim_trailing(path_utf8(a.lexically_normal()));
}

std::string error_line(FolderError e, const std::string& label, const std::string& system_text) {
    switch (e) {
    case FolderError::Denied: return "Kein Zugriff auf den Ordner " + label + " (keine Leserechte).";
    case FolderError::Missing: return "Den Ordner " + label + " gibt es nicht (mehr).";
    case FolderError::Loop:
        return "Der Weg zu " + label + " führt über Verknüpfungen im Kreis; der Ordner lässt sich nicht öffnen.";
    case FolderError::NotFolder: return label + " ist kein Ordner.";
    default: return "Der Ordner " + label + " lässt sich nicht lesen: " + system_text;
    }
}

bool passes(const BrowserState& s, const BrowserEntry& e) {
    if (e.hidden && !s.show_hidden) return false;
    switch (e.kind) {
    case EntryKind::Folder:
    case EntryKind::DeadLink:
    case EntryKind::LoopLink: return true;  // shown so that the user learns why they do not open
    case EntryKind::File: {
        if (s.filter.extensions.empty()) return true;
        const std::string ext = extension(e.name);
        return std::find(s.filter.extensions.begin(), s.filter.extensions.end(), ext) != s.filter.extensions.end();
    }
    default: return false;
    }
}

std::string selected_name(const BrowserState& s) {
    const BrowserEntry* e = browser_shown(s, s.selected);
    return e ? e->name : std::string();
}

void refilter(BrowserState& s, const std::string& keep) {
    s.shown.clear();
    s.selected = -1;
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        if (!passes(s, s.entries[i])) continue;
        if (!keep.empty() && s.entries[i].name == keep) s.selected = static_cast<int>(s.shown.size());
        s.shown.push_back(static_cast<int>(i));
    }
}

void set_message(BrowserState& s, std::string text, bool error) {
    s.message = std::move(text);
    s.message_is_error = error;
}

// Lists `path` and shows it, selecting the entry named `select`. On failure
// the folder shown stays (with the reason as message); when none was shown
// yet, the failed folder is shown empty with its reason.
bool enter(BrowserState& s, const std::string& path, const std::string& select = {}) {
    std::vector<FolderItem> items;
    std::string system_text;
    const FolderError e = read_folder(path, items, system_text);
    if (e != FolderError::None) {
        set_message(s, error_line(e, utf8_display(path), system_text), true);
        if (s.folder.empty()) {
            s.folder = path;
            s.entries.clear();
            s.shown.clear();
            s.selected = -1;
        }
        return false;
    }
    std::vector<BrowserEntry> entries;
    entries.reserve(items.size());
    for (FolderItem& it : items) {
        BrowserEntry b;
        b.label = utf8_display(it.name);
        b.name = std::move(it.name);
        b.kind = kind_of(it.kind);
        b.hidden = it.hidden;
        b.link = it.link;
        b.size = it.size;
        b.size_known = it.size_known;
        entries.push_back(std::move(b));
    }
    // Sorted through keys made once per entry: a folder of ten thousand
    // entries is sorted within a frame.
    struct Key {
        std::string name;  // sort_key of the label
        bool folder;
        std::uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.push_back({sort_key(entries[i].label), entries[i].kind == EntryKind::Folder, static_cast<std::uint32_t>(i)});
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.folder != b.folder) return a.folder;
        const int c = a.name.compare(b.name);
        if (c != 0) return c < 0;
        return entries[a.index].label < entries[b.index].label;  // same apart from case: a total order
    });
    s.entries.clear();
    s.entries.reserve(entries.size());
    for (const Key& k : keys) s.entries.push_back(std::move(entries[k.index]));
    s.folder = path;
    s.typed.clear();
    s.message.clear();
    s.message_is_error = false;
    refilter(s, select);
    s.follow_selection = true;
    return true;
}

// A link whose target is the folder shown or one above it would let the
// path grow without end (a/loop/loop/...); such a link opens its target.
bool leads_upwards(const std::string& folder, const std::string& target) {
    std::error_code ec;
    std::string at = folder;
    for (;;) {
        if (fs::equivalent(fs_path(at), fs_path(target), ec)) return true;
        const std::string up = parent_of(at);
        if (up == at) return false;
        at = up;
    }
}

void open_entry(BrowserState& s, const BrowserEntry& e) {
    const std::string path = join(s.folder, e.name);
    switch (e.kind) {
    case EntryKind::Folder:
        if (e.link && leads_upwards(s.folder, path)) {
            std::error_code ec;
            const fs::path real = fs::canonical(fs_path(path), ec);
            if (!ec) {
                const std::string target = trim_trailing(path_utf8(real));
                if (enter(s, target))
                    set_message(s,
                                "Die Verknüpfung " + e.label +
                                    " zeigt auf einen Ordner darüber; geöffnet wird " + utf8_display(target) + ".",
                                false);
                return;
            }
        }
        enter(s, path);
        return;
    case EntryKind::File:
        if (s.mode == BrowserMode::File) {
            s.done = true;
            s.chosen = true;
            s.result = path;
        }
        return;
    case EntryKind::DeadLink: set_message(s, "Die Verknüpfung " + e.label + " zeigt ins Leere.", true); return;
    case EntryKind::LoopLink:
        set_message(s, "Die Verknüpfung " + e.label + " führt im Kreis; sie lässt sich nicht öffnen.", true);
        return;
    default: return;
    }
}

void type_ahead(BrowserState& s, const std::string& text, double time) {
    if (text.empty()) return;
    if (s.typed_at < 0.0 || time - s.typed_at > kTypeAheadReset) s.typed.clear();
    s.typed += text;
    s.typed_at = time;
    const int n = static_cast<int>(s.shown.size());
    for (int i = 0; i < n; ++i) {
        if (starts_with_folded(s.entries[static_cast<std::size_t>(s.shown[static_cast<std::size_t>(i)])].label,
                               s.typed)) {
            s.selected = i;
            s.follow_selection = true;
            return;
        }
    }
    // The same letter again and again steps through the entries starting with it.
    const bool repeated = std::all_of(s.typed.begin(), s.typed.end(), [&](char c) { return fold(c) == fold(s.typed[0]); });
    if (!repeated) return;
    const std::string one = s.typed.substr(0, 1);
    for (int k = 1; k <= n; ++k) {
        const int i = ((s.selected < 0 ? -1 : s.selected) + k + n) % n;
        if (starts_with_folded(s.entries[static_cast<std::size_t>(s.shown[static_cast<std::size_t>(i)])].label, one)) {
            s.selected = i;
            s.follow_selection = true;
            return;
        }
    }
}

}  // namespace

BrowserFilter disc_image_filter() { return {"Disc-Abbild", {"cue", "iso", "chd"}}; }
BrowserFilter bios_filter() { return {"BIOS", {"bin"}}; }

const BrowserEntry* browser_shown(const BrowserState& s, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= s.shown.size()) return nullptr;
    return &s.entries[static_cast<std::size_t>(s.shown[static_cast<std::size_t>(i)])];
}

void browser_open(BrowserState& s, BrowserMode mode, const std::string& title, const BrowserFilter& filter,
                  const std::string& start, const std::vector<UserPlace>& places) {
    s = BrowserState{};
    s.open = true;
    s.mode = mode;
    s.title = title;
    s.filter = filter;
    s.places = places;

    std::string folder, select;
    if (!start.empty()) {
        const std::string p = normal_path(start);
        std::error_code ec;
        if (fs::is_directory(fs_path(p), ec)) {
            folder = p;
        } else {
            folder = parent_of(p);
            select = name_in_parent(p);
        }
    }
    if (!folder.empty() && enter(s, folder, select)) return;
    const std::string failed = s.message;
    s.folder.clear();
    for (const UserPlace& place : places) {
        if (enter(s, place.path)) {
            if (!failed.empty()) set_message(s, failed, true);
            return;
        }
    }
    if (s.folder.empty()) enter(s, normal_path("."));
}

void browser_apply(BrowserState& s, const BrowserEvent& e) {
    if (!s.open || s.done) return;
    switch (e.action) {
    case BrowserAction::OpenPlace:
        if (e.index >= 0 && static_cast<std::size_t>(e.index) < s.places.size())
            enter(s, s.places[static_cast<std::size_t>(e.index)].path);
        return;
    case BrowserAction::OpenCrumb:
        if (!e.text.empty()) enter(s, e.text);
        return;
    case BrowserAction::Up: {
        const std::string up = parent_of(s.folder);
        if (up != s.folder) enter(s, up, name_in_parent(s.folder));
        return;
    }
    case BrowserAction::Select:
        if (browser_shown(s, e.index)) s.selected = e.index;
        return;
    case BrowserAction::Activate:
        if (const BrowserEntry* entry = browser_shown(s, e.index)) {
            s.selected = e.index;
            const BrowserEntry copy = *entry;  // entering a folder replaces the list
            open_entry(s, copy);
        }
        return;
    case BrowserAction::Choose: {
        const BrowserEntry* entry = browser_shown(s, s.selected);
        if (s.mode == BrowserMode::Folder) {
            // The folder shown, whatever entry the cursor is on: with a
            // gamepad the cursor lands on an entry after every step.
            s.done = true;
            s.chosen = true;
            s.result = s.folder;
        } else if (entry) {
            const BrowserEntry copy = *entry;
            open_entry(s, copy);
        }
        return;
    }
    case BrowserAction::Cancel:
        s.done = true;
        s.chosen = false;
        s.result.clear();
        return;
    case BrowserAction::ToggleHidden:
        s.show_hidden = !s.show_hidden;
        refilter(s, selected_name(s));
        return;
    case BrowserAction::Type: type_ahead(s, e.text, e.time); return;
    case BrowserAction::Visible: {
        const int end = std::min(e.end, static_cast<int>(s.shown.size()));
        for (int i = std::max(e.index, 0); i < end; ++i) {
            BrowserEntry& entry = s.entries[static_cast<std::size_t>(s.shown[static_cast<std::size_t>(i)])];
            if (entry.kind != EntryKind::File || entry.size_known) continue;
            entry.size_known = file_size_of(s.folder, entry.name, entry.size);
            if (!entry.size_known) entry.kind = EntryKind::Other;  // gone or not a file any more
        }
        return;
    }
    case BrowserAction::Refresh: {
        const std::string keep = selected_name(s);
        enter(s, s.folder, keep);
        return;
    }
    }
}

bool browser_can_choose(const BrowserState& s) {
    if (s.mode == BrowserMode::Folder) return !s.folder.empty();
    const BrowserEntry* e = browser_shown(s, s.selected);
    return e && (e->kind == EntryKind::File || e->kind == EntryKind::Folder);
}

std::vector<BrowserCrumb> browser_crumbs(const std::string& folder) {
    std::vector<BrowserCrumb> out;
    if (folder.empty()) return out;
    std::size_t at = 0;
    if (folder[0] == '/' && folder.compare(0, 2, "//") != 0) {
        out.push_back({"/", "/"});
        at = 1;
    } else if (folder.size() >= 2 && folder[1] == ':') {
        out.push_back({folder.substr(0, 2), folder.substr(0, 2) + "/"});
        at = folder.size() > 2 ? 3 : 2;
    } else if (folder.compare(0, 2, "//") == 0) {
        std::size_t end = folder.find('/', 2);
        end = end == std::string::npos ? folder.size() : folder.find('/', end + 1);
        if (end == std::string::npos) end = folder.size();
        out.push_back({utf8_display(folder.substr(0, end)), folder.substr(0, end)});
        at = end + 1;
    }
    while (at < folder.size()) {
        std::size_t end = folder.find('/', at);
        if (end == std::string::npos) end = folder.size();
        if (end > at) out.push_back({utf8_display(folder.substr(at, end - at)), folder.substr(0, end)});
        at = end + 1;
    }
    return out;
}

std::string browser_size_text(std::uint64_t bytes) {
    char buf[32];
    if (bytes < 1000) {
        std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1000000) {
        std::snprintf(buf, sizeof buf, "%.0f kB", static_cast<double>(bytes) / 1e3);
    } else if (bytes < 1000000000) {
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1e9);
    }
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

}  // namespace kvr
