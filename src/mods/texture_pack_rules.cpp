/*
 * Rewrites the mod state text and plans the copying of a texture pack, both as plain string work
 * that touches no file. The state text is cut into blocks at its table headers, the blocks of the
 * HD texture package are dropped and fresh ones may be appended. For a pack, split_name refuses,
 * skips or splits each name; the kept names together settle the layout, and a last pass maps them
 * to targets. That order matters: the layout depends on all kept names, and a refused name must
 * end the plan before any copy is listed.
 */
#include "mods/texture_pack_rules.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace kvr {

namespace {

// ---------------------------------------------------------------------------
// Mod state text

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The raw value text of `key = value` on one line, quotes included; empty for
// any other shape. The launcher never parses TOML beyond this.
std::string_view value_of(std::string_view line, std::string_view key) {
    // The key match is only a prefix test, so the '=' check is what rejects longer keys: with the
    // key "id", the line `identity = 1` leaves `entity = 1` and yields an empty result.
    std::string_view t = trim(line);
    if (!starts_with(t, key)) return {};
    std::string_view rest = trim(t.substr(key.size()));
    if (rest.empty() || rest.front() != '=') return {};
    return trim(rest.substr(1));
}

enum class BlockKind { Top, Package, Feature, Other };

// A table header with all text up to the next block, blank lines and comments included; the texts
// of all blocks in a row give back the input unchanged.
struct Block {
    BlockKind kind = BlockKind::Top;
    std::string text;
    bool drop = false;
};

// ---------------------------------------------------------------------------
// Pack plan

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_image(std::string_view segment) {
    const std::string l = lower(segment);
    return ends_with(l, ".png") || ends_with(l, ".jpg") || ends_with(l, ".jpeg") || ends_with(l, ".webp");
}

bool is_config(std::string_view segment) { return lower(segment) == "config.yaml"; }

std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += '/';
        out += parts[i];
    }
    return out;
}

struct KeptName {
    const std::string* name;
    std::vector<std::string> parts;
};

enum class Split { Keep, Skip, Refuse };

// C0 controls, DEL and (in UTF-8) C1 controls. NUL would cut the name short
// at the file system; the others reach file names and log lines as
// terminal escapes. Bytes of other code pages (a 0x9B alone) are no C1.
bool is_control_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c != 0xC2 || i + 1 >= s.size()) return false;
    const auto d = static_cast<unsigned char>(s[i + 1]);
    return d >= 0x80 && d <= 0x9F;
}

bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (is_control_at(s, i)) return true;
    return false;
}

// The name with its control characters written out, for the message.
std::string shown(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!is_control_at(s, i)) {
            out += s[i];
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c == 0xC2) {
            c = static_cast<unsigned char>(s[++i]);
            out += "\\u00";
        } else {
            out += "\\x";
        }
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Normalises one name into its segments and decides whether it takes part.
Split split_name(const std::string& name, std::vector<std::string>& parts) {
    // Tested before the directory check, so a control character refuses the whole pack even in a
    // name that would otherwise be skipped.
    if (has_control(name)) return Split::Refuse;
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty() || s.back() == '/') return Split::Skip;  // directory entry
    if (s.front() == '/' || (s.size() >= 2 && s[1] == ':')) return Split::Refuse;

    parts.clear();
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        std::string_view seg(s.data() + start, end - start);
        // Windows reads a ':' as a drive or an alternate stream, so it is refused in any segment.
        // Empty and "." segments vanish: "a//./b.png" becomes a, b.png.
        if (seg == ".." || seg.find(':') != std::string_view::npos) return Split::Refuse;
        if (!seg.empty() && seg != ".") parts.emplace_back(seg);
        start = end + 1;
    }
    if (parts.empty()) return Split::Skip;
    if (parts.front() == "__MACOSX") return Split::Skip;
    if (starts_with(parts.back(), "._")) return Split::Skip;
    return Split::Keep;
}

}  // namespace

std::string mod_state_set_hd_textures(const std::string& text, bool enable, const std::string& version) {
    const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string quoted = std::string("\"") + kHdTexturePackage + "\"";

    std::vector<Block> blocks(1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        start = end;

        const std::string_view t = trim(line);
        Block* current = &blocks.back();
        if (!t.empty() && t.front() == '[') {
            // A sub-table such as [feature.values] belongs to the feature above it and must be
            // dropped with it; below any other kind of block it opens a block of its own.
            const bool sub_table = (starts_with(t, "[package.") && current->kind == BlockKind::Package) ||
                                   (starts_with(t, "[feature.") && current->kind == BlockKind::Feature);
            if (!sub_table) {
                Block b;
                b.kind = t == "[[package]]"   ? BlockKind::Package
                         : t == "[[feature]]" ? BlockKind::Feature
                                              : BlockKind::Other;
                blocks.push_back(std::move(b));
                // push_back may move the blocks, so the pointer is taken anew.
                current = &blocks.back();
            }
        } else if (current->kind == BlockKind::Package && value_of(line, "id") == quoted) {
            current->drop = true;
        } else if (current->kind == BlockKind::Feature && value_of(line, "package_id") == quoted) {
            current->drop = true;
        }
        current->text.append(line);
    }

    std::string out;
    for (const Block& b : blocks)
        if (!b.drop) out += b.text;
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    // Trailing line breaks are cut down to one, so switching on repeatedly piles up no blank lines
    // ahead of the appended blocks.
    if (!out.empty()) out += nl;
    // When only white space is left, the text starts over with the format line; an empty input
    // with `enable` false yields just that line.
    if (trim(out).empty()) out = "format_version = 2" + nl;

    if (enable) {
        out += nl;
        out += "[[package]]" + nl;
        out += "id = " + quoted + nl;
        if (!version.empty()) out += "version = \"" + version + "\"" + nl;
        out += nl;
        out += "[[feature]]" + nl;
        out += "package_id = " + quoted + nl;
        out += "id = \"hd-textures\"" + nl;
        out += "enabled = true" + nl;
        out += "[feature.values]" + nl;
        out += "dump = \"false\"" + nl;
        out += "replacements = \"true\"" + nl;
    }
    return out;
}

bool texture_pack_plan(const std::vector<std::string>& names, std::vector<PackCopy>& copies, std::string& error) {
    copies.clear();
    static const char* const kNoImages = "Das Paket enthält keine Bilder (png, jpg, webp).";

    std::vector<KeptName> kept;
    kept.reserve(names.size());
    std::vector<std::string> parts;
    for (const std::string& name : names) {
        switch (split_name(name, parts)) {
        case Split::Refuse:
            error = "Unzulässiger Pfad im Paket: " + shown(name);
            return false;
        case Split::Skip:
            break;
        case Split::Keep:
            kept.push_back({&name, parts});
            break;
        }
    }
    if (kept.empty()) {
        error = kNoImages;
        return false;
    }

    // The shallowest folder called "replacements" decides the layout; the
    // first name that reaches it fixes the folders above it.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t r = kNone;
    const KeptName* owner = nullptr;
    for (const KeptName& k : kept) {
        // The bound leaves out the file name and every depth not smaller than the best so far, so
        // a tie stays with the first name. "A/B/replacements/x.png" sets r to 2; a later
        // "C/replacements/y.png" lowers it to 1 and becomes the owner. The subtraction cannot
        // wrap, as kept names have at least one segment.
        const std::size_t limit = std::min(r, k.parts.size() - 1);
        for (std::size_t i = 0; i < limit; ++i)
            if (lower(k.parts[i]) == "replacements") {
                r = i;
                owner = &k;
                break;
            }
    }

    std::size_t images = 0;
    if (r == kNone) {
        // Loose images: one enclosing folder shared by every name is ignored.
        const std::string& top = kept.front().parts.front();
        // Stays 1 only when every name lies in the same top folder: "Pack/a/1.png" and
        // "Pack/2.png" go to "replacements/a/1.png" and "replacements/2.png". A "readme.txt"
        // beside Pack sets it to 0, and "Pack/" then stays in the targets.
        std::size_t strip = kept.front().parts.size() >= 2 ? 1 : 0;
        for (const KeptName& k : kept)
            if (k.parts.size() < 2 || k.parts.front() != top) strip = 0;
        for (const KeptName& k : kept) {
            const std::vector<std::string>& p = k.parts;
            const std::size_t n = p.size();
            // Images in a "dumps" folder at this level are not taken as replacements; the size
            // check makes sure that the segment is a folder and not the file itself.
            if (strip + 1 < n && lower(p[strip]) == "dumps") continue;
            if (is_image(p[n - 1])) {
                copies.push_back({*k.name, "replacements/" + join(p, strip, n)});
                ++images;
            } else if (strip + 1 == n && is_config(p[n - 1])) {
                copies.push_back({*k.name, "config.yaml"});
            }
        }
    } else {
        // The folders above must match the owner's exactly, while "replacements" itself matches in
        // any case. With the owner "Pack/replacements/a.png" and r = 1, "Pack/Replacements/b.png"
        // is taken and "Other/replacements/c.png" is not.
        const std::vector<std::string>& prefix = owner->parts;
        for (const KeptName& k : kept) {
            const std::vector<std::string>& p = k.parts;
            const std::size_t n = p.size();
            if (r >= n) continue;
            bool inside = true;
            for (std::size_t i = 0; i < r && inside; ++i) inside = p[i] == prefix[i];
            if (!inside) continue;
            if (r + 1 < n && lower(p[r]) == "replacements" && is_image(p[n - 1])) {
                copies.push_back({*k.name, "replacements/" + join(p, r + 1, n)});
                ++images;
            } else if (r + 1 == n && is_config(p[n - 1])) {
                // r + 1 == n means that the file lies right beside the chosen replacements folder;
                // a config.yaml at another depth is ignored.
                copies.push_back({*k.name, "config.yaml"});
            }
        }
    }

    // A config.yaml alone makes no pack, so an entry already planned for it is thrown out again.
    if (images == 0) {
        copies.clear();
        error = kNoImages;
        return false;
    }
    return true;
}

}  // namespace kvr
