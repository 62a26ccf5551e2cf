/*
 * Judges a chosen disc image from its size, its first bytes and any cue sheet involved, without
 * reading the image through. disc_precheck first handles what holds for every file (empty,
 * unreadable, packed), then branches on the extension to the cue, CHD, .bin and .iso rules, and
 * last applies the size limit. Each answer carries a verdict, a German text and the path it is
 * about, which for a .bin with a cue sheet is that of the sheet. Nothing is remembered between
 * calls.
 */
#include "setup/disc_precheck.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "setup/cue_sheet.h"

namespace fs = std::filesystem;

namespace kvr {
namespace {

constexpr std::uint64_t kIsoSector = 2048;
constexpr std::uint64_t kRawSector = 2352;
// This has to cover the longest signature in kArchives and the first 16 bytes that check_chd
// reads.
constexpr std::size_t kHeadBytes = 32;
constexpr std::uint32_t kChdVersion = 5;
constexpr std::uint32_t kChdV5HeaderBytes = 124;
// How many other cue sheets of the folder are opened to find the one that
// names a chosen .bin; a folder of a whole collection need not be read.
constexpr int kMaxCueSheetsLooked = 64;

// The length is stored because a signature may contain a zero byte, as the one for xz does, so
// strlen would cut it short.
struct Magic {
    const char* bytes;
    std::size_t length;
    const char* kind;
};

// The xz literal is written in two parts because a 7 right after \xFD would be read as another hex
// digit of the escape.
const Magic kArchives[] = {
    {"PK\x03\x04", 4, "ZIP"},
    {"PK\x05\x06", 4, "ZIP"},  // an empty archive
    {"PK\x07\x08", 4, "ZIP"},  // a split archive
    {"7z\xBC\xAF\x27\x1C", 6, "7z"},
    {"Rar!\x1A\x07", 6, "RAR"},
    {"\x1F\x8B", 2, "gzip"},
    {"\xFD" "7zXZ\x00", 6, "xz"},
};

DiscPrecheck verdict(PrecheckVerdict v, std::string text, const std::string& path) {
    return {v, std::move(text), path};
}

std::string mb_text(std::uint64_t bytes) {
    // Decimal megabytes, rounded to the nearest: 1499999 gives 1 MB, 1500000 gives 2 MB.
    return std::to_string((bytes + 500000) / 1000000) + " MB";
}

// False for a folder, a missing path or a file whose size cannot be read, so a size of 0 together
// with true really means an empty file.
bool regular_file(const std::string& path, std::uint64_t& size) {
    std::error_code ec;
    const fs::path p = fs_path(path);
    if (!fs::is_regular_file(p, ec)) return false;
    const auto s = fs::file_size(p, ec);
    size = ec ? 0 : static_cast<std::uint64_t>(s);
    return !ec;
}

// The first bytes of a file; false when it cannot be read.
bool read_head(const std::string& path, std::string& head) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return false;
    head.assign(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.bad()) return false;
    // A file shorter than the buffer is no error; the head shrinks to what was read, and callers
    // have to check its length before indexing.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

const char* archive_kind(const std::string& head) {
    for (const Magic& m : kArchives)
        if (head.size() >= m.length && std::memcmp(head.data(), m.bytes, m.length) == 0) return m.kind;
    return nullptr;
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. The bytes
    // 00 00 00 7C give 124. The caller makes sure that four bytes exist from at onwards.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string lower_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The entry of `folder` whose name equals `name` apart from ASCII letter case; "" when none.
std::string other_case_in(const std::string& folder, const std::string& name) {
    const std::string want = lower_ascii(name);
    std::error_code ec;
    // With the error code a folder that cannot be listed ends the loop instead of throwing, and
    // the answer is then "".
    for (fs::directory_iterator it(fs_path(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string found = path_utf8(it->path().filename());
        // The exact name can turn up here when it belongs to something other than a regular file,
        // a folder for example; that is no difference in case.
        if (found != name && lower_ascii(found) == want) return found;
    }
    return {};
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

DiscPrecheck check_cue(const std::string& path) {
    std::vector<CueFile> files;
    std::string error;
    if (!cue_read(path, files, error)) return verdict(PrecheckVerdict::CueBroken, error, path);
    if (files.empty())
        return verdict(PrecheckVerdict::CueBroken,
                       "Die .cue-Datei " + file_name_of(path) + " nennt keine Spurdatei (keine FILE-Zeile).", path);

    // Absent files are collected rather than reported one at a time, so a single message names
    // them all. An empty or cut-off track file returns at once.
    std::vector<std::string> missing;
    std::vector<std::string> other_case;
    std::uint64_t total = 0;
    for (const CueFile& f : files) {
        std::uint64_t size = 0;
        if (regular_file(f.path, size)) {
            if (size == 0) return verdict(PrecheckVerdict::Empty, "Die Spurdatei " + f.name + " ist leer (0 Bytes).", path);
            // The first test avoids a division by zero when the track's mode is unknown. With
            // 2352-byte sectors, 2352000 bytes pass as 1000 sectors, while 2352100 leave a
            // remainder of 100 and are refused.
            if (f.sector_bytes > 0 && size % static_cast<std::uint64_t>(f.sector_bytes) != 0)
                return verdict(PrecheckVerdict::BadSize,
                               "Die Spurdatei " + f.name + " (" + std::to_string(size) +
                                   " Bytes) ist kein Vielfaches von " + std::to_string(f.sector_bytes) +
                                   " Bytes, der Sektorgröße ihrer Spur: sie ist unvollständig (abgebrochener Download "
                                   "oder Kopierfehler?).",
                               path);
            total += size;
            continue;
        }
        const std::string found = other_case_in(folder_of(f.path), file_name_of(f.path));
        if (found.empty())
            missing.push_back(f.name);
        else
            other_case.push_back(f.name + " nennt die .cue-Datei, im Ordner liegt " + found);
    }
    // Missing files outrank names that differ only in case; those are then added to the same
    // message, so both can be put right in one go.
    if (!missing.empty()) {
        std::string text = "Die .cue-Datei nennt Dateien, die fehlen: " + join(missing) +
                           ". Bitte die Spurdateien neben die .cue-Datei legen.";
        if (!other_case.empty()) text += " Außerdem: " + join(other_case) + " (andere Groß-/Kleinschreibung).";
        return verdict(PrecheckVerdict::CueMissing, text, path);
    }
    if (!other_case.empty())
        return verdict(PrecheckVerdict::CueCase,
                       "Andere Groß-/Kleinschreibung: " + join(other_case) +
                           ". Bitte die Datei so umbenennen, wie die .cue-Datei sie nennt.",
                       path);
    // Every named file has been found by now, so the total is complete.
    if (total > kCdMaxBytes)
        return verdict(PrecheckVerdict::TooLarge,
                       "Die Spurdateien sind zusammen " + mb_text(total) +
                           " groß; eine CD fasst höchstens 900 MB. Das ist kein CD-Abbild.",
                       path);
    return verdict(PrecheckVerdict::Ok, {}, path);
}

DiscPrecheck check_chd(const std::string& path, const std::string& head) {
    const std::string why = "Die CHD-Datei ist beschädigt oder zu alt ";
    const std::string fix = ". Bitte das Abbild neu als CHD (Version 5) erzeugen.";
    // The length test comes first because the two fields below end at byte 16.
    if (head.size() < 16 || head.compare(0, 8, "MComprHD") != 0)
        return verdict(PrecheckVerdict::BadChd, why + "(kein CHD-Kopf)" + fix, path);
    const std::uint32_t length = be32(head, 8);
    const std::uint32_t version = be32(head, 12);
    // The version is tested before the header length, so a file of another version is reported
    // with its number and not as having a wrong length.
    if (version != kChdVersion)
        return verdict(PrecheckVerdict::BadChd, why + "(Version " + std::to_string(version) + ", gelesen wird nur 5)" + fix,
                       path);
    if (length != kChdV5HeaderBytes)
        return verdict(PrecheckVerdict::BadChd, why + "(Kopf mit falscher Länge)" + fix, path);
    return verdict(PrecheckVerdict::Ok, {}, path);
}

// The cue sheet that describes the .bin at `path`: one of the same name
// beside it first, else one of the folder that names it in a FILE line.
std::string cue_for_bin(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string name = file_name_of(path);
    // The subtraction relies on the name ending in a four-character extension; disc_precheck calls
    // this only for .bin files. Comparing in lower case pairs GAME.BIN with game.cue.
    const std::string stem = lower_ascii(name.substr(0, name.size() - 4));
    std::vector<std::string> sheets;
    std::error_code ec;
    for (fs::directory_iterator it(fs_path(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = path_utf8(it->path().filename());
        if (extension_of(entry) != ".cue") continue;
        const std::string full = folder.empty() ? entry : folder + "/" + entry;
        // An error on one entry goes into its own code, since a value in ec would end the whole
        // scan.
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        // A sheet with the same name wins without being opened, and it does not count towards the
        // limit below.
        if (lower_ascii(entry.substr(0, entry.size() - 4)) == stem) return full;
        sheets.push_back(full);
    }
    int looked = 0;
    for (const std::string& sheet : sheets) {
        // The limit counts sheets opened, including those that fail to parse; the 65th is not
        // read.
        if (++looked > kMaxCueSheetsLooked) break;
        std::vector<CueFile> files;
        std::string error;
        if (!cue_read(sheet, files, error)) continue;
        // Both name and folder must match exactly, so a sheet naming sub/a.bin does not claim an
        // a.bin that lies beside it.
        for (const CueFile& f : files)
            if (file_name_of(f.path) == name && folder_of(f.path) == folder) return sheet;
    }
    return {};
}

}  // namespace

// UseCue is no rejection: the image is usable, only through the sheet in the returned path.
bool precheck_rejects(PrecheckVerdict v) { return v != PrecheckVerdict::Ok && v != PrecheckVerdict::UseCue; }

DiscPrecheck disc_precheck(const std::string& path) {
    std::uint64_t size = 0;
    // A path that is no regular file, or whose size cannot be read, gets no objection here.
    if (!regular_file(path, size)) return verdict(PrecheckVerdict::Ok, {}, path);
    const std::string name = file_name_of(path);
    if (size == 0) return verdict(PrecheckVerdict::Empty, "Die Datei " + name + " ist leer (0 Bytes).", path);
    std::string head;
    if (!read_head(path, head)) return verdict(PrecheckVerdict::Unreadable, "Datei lässt sich nicht lesen: " + path, path);
    // The content decides, not the extension, so a ZIP archive renamed to .iso is named as an
    // archive before any size rule sees it.
    if (const char* kind = archive_kind(head))
        return verdict(PrecheckVerdict::Archive,
                       std::string("Das ist ein gepacktes Archiv (") + kind +
                           "). Bitte erst entpacken und die .cue oder .iso wählen.",
                       path);

    const std::string ext = extension_of(path);
    if (ext == ".cue") return check_cue(path);
    if (ext == ".chd") {
        DiscPrecheck r = check_chd(path, head);
        // Only a failed header check returns here; a good CHD goes on to the size limit at the
        // end.
        if (r.verdict != PrecheckVerdict::Ok) return r;
    }
    if (ext == ".bin") {
        const std::string cue = cue_for_bin(path);
        if (!cue.empty()) {
            const std::string hint = "Neben " + name + " liegt " + file_name_of(cue) +
                                     "; genommen wird die .cue-Datei, denn sie beschreibt die Spuren der Disc.";
            DiscPrecheck r = check_cue(cue);
            if (r.verdict == PrecheckVerdict::Ok) return verdict(PrecheckVerdict::UseCue, hint, cue);
            // The sheet's own verdict and path stay as they are. The hint goes in front because
            // the user chose the .bin and would not expect a message about a .cue.
            r.text = hint + " " + r.text;
            return r;
        }
        // Without a sheet the file is taken as one raw track. An image of 1000 sectors of 2048
        // bytes fails here: 2048000 leaves 1760 when divided by 2352.
        if (size % kRawSector != 0)
            return verdict(PrecheckVerdict::BadSize,
                           "Die Größe von " + name + " (" + std::to_string(size) +
                               " Bytes) ist kein Vielfaches von 2352 Bytes, der Sektorgröße einer rohen CD-Spur: die "
                               "Datei ist unvollständig oder kein CD-Abbild.",
                           path);
    }
    if (ext == ".iso" && size % kIsoSector != 0)
        return verdict(PrecheckVerdict::BadSize,
                       "Die Größe von " + name + " (" + std::to_string(size) +
                           " Bytes) ist kein Vielfaches von 2048 Bytes, der Sektorgröße eines ISO-Abbilds: die Datei "
                           "ist unvollständig (abgebrochener Download?).",
                       path);
    // Cue sheets never get this far, as check_cue applies the same limit to the sum of their track
    // files.
    if (size > kCdMaxBytes)
        return verdict(PrecheckVerdict::TooLarge,
                       name + " ist " + mb_text(size) + " groß; eine CD fasst höchstens 900 MB. Das ist kein CD-Abbild.",
                       path);
    return verdict(PrecheckVerdict::Ok, {}, path);
}

}  // namespace kvr
