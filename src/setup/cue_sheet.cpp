/*
 * Turns the bytes of a cue sheet into an ordered list of its track files. cue_read loads the text
 * from disk, refuses binary content and passes the rest to cue_parse, which brings it to UTF-8,
 * cuts it into lines and has each line split into words. FILE lines add an entry, and the first
 * TRACK line after one sets that entry's sector size. The path helpers work on plain strings
 * without touching the disk. No state is kept between calls.
 */
#include "setup/cue_sheet.h"

#include <fstream>

#include "collection/utf8_text.h"
#include "platform/paths.h"

namespace kvr {
namespace {

std::string latin1_to_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Code points 0x80 to 0xFF need two bytes: 0xE4 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24
            // = 0xA4.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Counting the carriage return as space keeps it out of the last word of a line that ends in CR
// LF.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Splits a line into words; a word in double quotes keeps its spaces and
// `quoted` tells which ones were quoted.
std::vector<std::string> words(const std::string& line, std::vector<bool>& quoted) {
    std::vector<std::string> out;
    quoted.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {  // unterminated: not a FILE line the verifier takes
                // Dropping the words already found makes cue_parse skip the whole line as if it
                // were blank.
                out.clear();
                quoted.clear();
                return out;
            }
            out.push_back(line.substr(i + 1, end - i - 1));
            quoted.push_back(true);
            // A closing quote ends the word even without a space after it, so "a"b gives the two
            // words a and b.
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && !space(line[end])) ++end;
            out.push_back(line.substr(i, end - i));
            quoted.push_back(false);
            i = end;
        }
    }
    return out;
}

bool absolute_name(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    // A drive letter counts only with a separator behind it: C:/x is absolute, C:x is not and gets
    // joined to the folder.
    return name.size() > 2 && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
}

int sector_bytes_of(const std::string& mode) {
    const std::string m = upper(mode);
    if (m == "AUDIO" || m == "MODE1/2352" || m == "MODE2/2352" || m == "CDI/2352") return 2352;
    if (m == "MODE1/2048") return 2048;
    if (m == "MODE2/2336" || m == "CDI/2336") return 2336;
    if (m == "CDG") return 2448;
    // Zero means an unknown mode; check_cue then leaves out its sector size test.
    return 0;
}

}  // namespace

std::vector<CueFile> cue_parse(const std::string& raw, const std::string& folder) {
    std::string text = raw;
    // A byte order mark left in place would stick to the first word and hide a FILE keyword there.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!utf8_valid(text)) text = latin1_to_utf8(text);

    std::vector<CueFile> files;
    bool track_seen = false;  // the current file's first TRACK line was read
    std::size_t at = 0;
    // The last line needs no line feed; text that ends in one yields an extra empty line, which
    // has no words and is skipped.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<bool> quoted;
        const std::vector<std::string> w = words(line, quoted);
        if (w.empty()) continue;
        const std::string key = upper(w[0]);
        // FILE name [type]: one name, quoted or a single word, and at most one word after it.
        if (key == "FILE" && (w.size() == 2 || w.size() == 3) && !quoted[0]) {
            CueFile f;
            f.name = w[1];
            f.path = absolute_name(f.name) || folder.empty() ? f.name : folder + "/" + f.name;
            files.push_back(f);
            track_seen = false;
        } else if (key == "TRACK" && w.size() >= 3 && !files.empty() && !track_seen) {
            // In "TRACK 01 MODE1/2352" the mode is word 2, giving 2352. Later tracks of the same
            // file leave the value alone.
            files.back().sector_bytes = sector_bytes_of(w[2]);
            track_seen = true;
        }
    }
    return files;
}

bool cue_read(const std::string& cue_path, std::vector<CueFile>& files, std::string& error) {
    files.clear();
    std::ifstream in(fs_path(cue_path), std::ios::binary);
    std::string text(kCueMaxBytes, '\0');
    if (in) in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A sheet shorter than the buffer sets the fail and end-of-file bits together, which is the
    // normal case. Failure without end of file means the open or the read went wrong.
    if (!in && !in.eof()) {
        error = "CUE-Datei lässt sich nicht lesen: " + cue_path;
        return false;
    }
    // The unread tail of the buffer is still zero bytes, so it has to be cut off before the search
    // for a zero byte.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.find('\0') != std::string::npos) {
        error = file_name_of(cue_path) + " ist keine CUE-Textdatei, sondern enthält Binärdaten (umbenanntes Abbild?).";
        return false;
    }
    files = cue_parse(text, folder_of(cue_path));
    return true;
}

std::string file_name_of(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string folder_of(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string extension_of(const std::string& path) {
    const std::string name = file_name_of(path);
    const auto dot = name.rfind('.');
    // A leading dot belongs to the name, so a file called just ".cue" has no extension.
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace kvr
