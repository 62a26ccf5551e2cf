/*
 * Turns a folder into a list of findings and runs the verifier on them one at a time.
 * disc_scan_start pre-checks the candidates, so faulty and deferred images have a status before
 * the first run; advance then starts a check for the next finding still at None. disc_scan_poll
 * drives the rest: when a check ends, judge either starts a second pass against the other game or
 * settles the finding. All state lives in DiscScan, where `next` and `pass` say which finding and
 * which game `check` belongs to.
 */
#include "setup/disc_scan.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "collection/game_catalogue.h"
#include "platform/folder_read.h"
#include "platform/paths.h"
#include "setup/cue_sheet.h"
#include "setup/disc_precheck.h"
#include "setup/setup_process.h"

namespace fs = std::filesystem;

namespace kvr {
namespace {

const char* const kImageExtensions[] = {".cue", ".iso", ".chd", ".bin", ".img"};
const char* const kArchiveExtensions[] = {".zip", ".7z", ".rar", ".gz", ".xz"};

bool candidate_name(const std::string& name) {
    const std::string ext = extension_of(name);
    for (const char* e : kImageExtensions)
        if (ext == e) return true;
    for (const char* e : kArchiveExtensions)
        if (ext == e) return true;
    return false;
}

std::string join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Letter case counts only between names that are otherwise equal: "B.iso" comes after "a.iso", and
// "A.iso" before "a.iso". Only A to Z are folded; other bytes compare as they are.
bool name_before(const FolderItem& a, const FolderItem& b) {
    const auto lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string x = lower(a.name), y = lower(b.name);
    return x != y ? x < y : a.name < b.name;
}

// A folder's own images take their places under the limit before those of its subfolders. Depth 0
// is the chosen folder; with kScanDepth 2 the folders at depth 2 are read but not entered further.
void walk(const std::string& folder, int depth, std::set<std::string>& seen, std::vector<std::string>& out,
          std::string& note, bool& cut) {
    std::error_code ec;
    const fs::path real = fs::canonical(fs_path(folder), ec);
    if (!ec && !seen.insert(path_utf8(real)).second) return;  // reached again through a link
    std::vector<FolderItem> items;
    std::string system_text;
    if (read_folder(folder, items, system_text) != FolderError::None) {
        if (note.empty()) note = "Ordner lässt sich nicht lesen: " + folder + " (" + system_text + ")";
        return;
    }
    std::sort(items.begin(), items.end(), name_before);
    for (const FolderItem& it : items) {
        if (it.kind != FolderItemKind::File || !candidate_name(it.name)) continue;
        // Tested before adding, so exactly 100 images are no cut; the 101st sets the flag.
        if (out.size() >= kScanMaxImages) {
            cut = true;
            return;
        }
        out.push_back(join(folder, it.name));
    }
    if (depth >= kScanDepth) return;
    for (const FolderItem& it : items)
        if (it.kind == FolderItemKind::Folder && !it.hidden) walk(join(folder, it.name), depth + 1, seen, out, note, cut);
}

const CollectionGame& scan_game(int pass) { return kGames[pass == 1 ? 0 : 1]; }

// Needs `pass` at 1 or 2 and `next` on a finding. When the process does not start, the finding is
// settled here and `check` is left null with `pass` 0, which is how the callers see the failure.
void start_check(DiscScan& s) {
    ScanFinding& f = s.findings[s.next];
    s.check = std::make_unique<SetupProcess>();
    s.done = s.total = 0;
    const CollectionGame& g = scan_game(s.pass);
    if (!s.check->start(verify_disc_cmd(s.python, s.root, g.id, f.path, false), s.root, "", false)) {
        f.status = DiscStatus::CheckFailed;
        f.reason = disc_status_text(DiscStatus::CheckFailed, g, nullptr) + ": " + s.check->error;
        s.check.reset();
        s.pass = 0;
    }
}

void judge(DiscScan& s, ScanFinding& f, int code) {
    const std::string detail = s.check->summary().error;
    s.check.reset();
    // Exit 3 on the first game is the one outcome that leads to a second run. The finding stays at
    // None until that run ends, unless it cannot start.
    if (s.pass == 1 && code == 3 && kGames.size() > 1) {
        s.first_exit = 3;
        s.pass = 2;
        start_check(s);
        return;
    }
    // After two runs `code` belongs to the second, and the first one's comes from first_exit:
    // exits 3 and 0 go in as (3, 0), a lone exit 0 as (0, -1).
    const int first = s.pass == 1 ? code : s.first_exit;
    const int second = s.pass == 2 ? code : -1;
    f.status = classify_disc(true, first, second);
    const CollectionGame& own = kGames[0];
    switch (f.status) {
    case DiscStatus::Recognized: f.game_id = own.id; break;
    case DiscStatus::WrongGame: f.game_id = kGames[1].id; break;  // the first game's check found the second game
    case DiscStatus::CheckFailed:
        f.reason = "Prüfung fehlgeschlagen" + (detail.empty() ? " (Exit " + std::to_string(code) + ")" : ": " + detail);
        break;
    default: f.reason = disc_status_text(DiscStatus::UnknownImage, own, nullptr); break;
    }
    if (!f.game_id.empty()) {
        f.status = DiscStatus::Recognized;
        const CollectionGame* g = catalogue_game(f.game_id);
        // emplace leaves an existing entry alone, so the first image found for a game keeps the
        // slot and a later one only names it in its reason.
        auto [at, fresh] = s.found.emplace(f.game_id, f.path);
        f.taken = fresh;
        f.reason = disc_status_text(DiscStatus::Recognized, *g, nullptr);
        if (!fresh) f.reason += "; genommen wird schon " + file_name_of(at->second);
    }
    s.pass = 0;
    ++s.next;
}

// Moves `next` to the first finding that still needs a verifier run and starts it.
void advance(DiscScan& s) {
    while (s.next < s.findings.size() && s.findings[s.next].status != DiscStatus::None) ++s.next;
    if (s.next >= s.findings.size()) {
        s.running = false;
        return;
    }
    s.pass = 1;
    s.first_exit = -1;
    start_check(s);
    if (!s.check) {
        ++s.next;
        advance(s);
    }
}

}  // namespace

// Defined here, where SetupProcess is a complete type; the unique_ptr could not destroy it in the
// header.
DiscScan::DiscScan() = default;
DiscScan::~DiscScan() = default;
DiscScan::DiscScan(DiscScan&&) noexcept = default;
DiscScan& DiscScan::operator=(DiscScan&&) noexcept = default;

std::vector<std::string> scan_candidates(const std::string& folder, std::string& note) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    bool cut = false;
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    walk(f, 0, seen, out, note, cut);
    if (cut) note = "Mehr als " + std::to_string(kScanMaxImages) + " Abbilder: geprüft werden nur die ersten " +
                    std::to_string(kScanMaxImages) + ". Bitte einen engeren Ordner wählen.";
    return out;
}

bool disc_scan_start(DiscScan& s, const std::string& root, const std::vector<std::string>& python,
                     const std::string& folder, std::string& error) {
    disc_scan_stop(s);
    s = DiscScan{};
    if (python.empty()) {
        error = "Python nicht gefunden";
        return false;
    }
    // Read once up front so that an unreadable chosen folder fails the start; an unreadable
    // subfolder only leaves a note.
    std::vector<FolderItem> probe;
    std::string system_text;
    if (read_folder(folder, probe, system_text) != FolderError::None) {
        error = "Ordner lässt sich nicht lesen: " + folder + " (" + system_text + ")";
        return false;
    }
    s.root = root;
    s.python = python;
    s.folder = folder;
    // Keyed by the path to be checked, so a .bin and its .cue make one finding, whichever comes
    // first.
    std::set<std::string> paths;
    for (const std::string& c : scan_candidates(folder, s.note)) {
        const DiscPrecheck p = disc_precheck(c);
        if (!paths.insert(p.path).second) continue;  // a .bin whose cue sheet is listed already
        ScanFinding f;
        f.path = p.path;
        if (precheck_rejects(p.verdict)) {
            f.status = DiscStatus::NotFound;  // never verified; the reason says why
            f.reason = p.text;
        } else if (disc_check_deferred(p.path)) {
            f.status = DiscStatus::Deferred;
            f.reason = "CHD-Abbild: welches Spiel es ist, zeigt erst das Bauen. Bitte einzeln wählen.";
        }
        s.findings.push_back(f);
    }
    // Set before advance, which clears it again when no finding needs the verifier; the start
    // still returns true then.
    s.running = true;
    advance(s);
    return true;
}

bool disc_scan_poll(DiscScan& s) {
    if (!s.running || !s.check) return s.running;
    for (const SetupEvent& e : s.check->poll())
        if (e.kind == EventKind::progress && e.total > 0) {
            s.done = e.done;
            s.total = e.total;
        }
    if (s.check->running()) {
        s.check->tick();
        return true;
    }
    // The second poll takes output that arrived between the last one and the end of the process,
    // before judge reads the summary.
    s.check->wait();
    s.check->poll();
    judge(s, s.findings[s.next], s.check->exit_code());
    // `pass` 0 means the finding is settled; at 2 its second run has just begun and `next` must
    // stay.
    if (s.pass == 0) advance(s);
    return s.running;
}

void disc_scan_stop(DiscScan& s) {
    if (s.check) {
        s.check->stop();
        s.check.reset();  // the destructor ends and reaps the child
    }
    s.pass = 0;
    s.running = false;
}

float disc_scan_fraction(const DiscScan& s) {
    if (s.findings.empty()) return s.running ? 0.0f : 1.0f;
    double at = static_cast<double>(s.next);
    if (s.running && s.pass > 0) {
        const double within = s.total > 0 ? static_cast<double>(s.done) / s.total : 0.0;
        // Each pass counts for half a finding: with 4 findings, `next` 1 and pass 2 at 50 of 100,
        // `at` is 1 + 1.5 / 2 = 1.75 and the result 0.4375. A finding settled after pass 1 skips
        // the other half.
        at += (s.pass - 1 + within) / 2.0;
    }
    return static_cast<float>(std::min(1.0, at / static_cast<double>(s.findings.size())));
}

std::string disc_scan_progress_text(const DiscScan& s) {
    if (!s.running || s.next >= s.findings.size()) return {};
    std::string t = "Prüfe " + std::to_string(s.next + 1) + " von " + std::to_string(s.findings.size()) + ": " +
                    file_name_of(s.findings[s.next].path);
    if (s.pass > 0) t += std::string(" (") + scan_game(s.pass).title + ")";
    return t;
}

std::string scan_finding_text(const ScanFinding& f) { return file_name_of(f.path) + ": " + f.reason; }

}  // namespace kvr
