#pragma once
// The launcher's own file and folder browser, for when the system's dialog
// cannot open (no portal, no dialog program), the user plays with a gamepad,
// or asks for it. State + browser_apply (no ImGui; reads the file system)
// + browser_draw (browser_draw.h).
//
// Paths are kept as the system names them: on Linux a name that is not
// UTF-8 keeps its bytes in the path (so the right file opens) and only its
// label shows replacement characters.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/user_places.h"

namespace kvr {

enum class BrowserMode {
    File,    // pick a file that matches the filter
    Folder,  // pick a folder: the one shown (its files are listed, not choosable)
};

/// What the dialog lists besides folders. No extensions: every file.
struct BrowserFilter {
    std::string name;                     ///< e.g. "Disc-Abbild"
    std::vector<std::string> extensions;  ///< lower case, without the dot: "cue", "iso", "chd"
};

/// The filters of the setup's pickers.
BrowserFilter disc_image_filter();
BrowserFilter bios_filter();

enum class EntryKind { File, Folder, DeadLink, LoopLink, Other };

struct BrowserEntry {
    std::string name;        ///< the system's bytes
    std::string label;       ///< name as valid UTF-8 (U+FFFD for bad bytes)
    EntryKind kind = EntryKind::File;
    bool hidden = false;
    bool link = false;
    std::uint64_t size = 0;  ///< bytes, files only, when size_known
    bool size_known = false; ///< asked for the entries on screen only (Visible)
};

/// One element of the breadcrumb path.
struct BrowserCrumb {
    std::string label;
    std::string path;
};

struct BrowserState {
    bool open = false;
    BrowserMode mode = BrowserMode::File;
    std::string title;                 ///< heading, e.g. "Disc-Abbild wählen"
    BrowserFilter filter;
    std::vector<UserPlace> places;
    std::string folder;                ///< the folder shown; "/" separated, no trailing "/" (except roots)
    std::vector<BrowserEntry> entries; ///< the folder's entries: folders first, then by name
    std::vector<int> shown;            ///< indices into entries that pass the filter and the hidden toggle
    int selected = -1;                 ///< index into shown, -1 none
    bool show_hidden = false;
    std::string message;               ///< a German line about the last step (unreadable folder, link loop)
    bool message_is_error = false;
    std::string typed;                 ///< type-ahead text so far
    double typed_at = -1.0;            ///< seconds (the UI clock) of the last typed character
    bool follow_selection = false;     ///< draw: bring the selected entry into view and focus once
    bool done = false;                 ///< the user chose or cancelled; the owner reads `chosen` and closes
    bool chosen = false;               ///< true: `result` holds the pick
    std::string result;                ///< the chosen path
};

enum class BrowserAction {
    OpenPlace,     // index: into places
    OpenCrumb,     // text: the crumb's path
    Up,            // the parent folder
    Select,        // index: into shown (a click, or navigation focus)
    Activate,      // index: into shown; a folder opens, a file is chosen (file mode)
    Choose,        // "Auswählen": the selected file opens or is chosen; in folder mode the folder shown
    Cancel,        // "Abbrechen"
    ToggleHidden,
    Type,          // text: characters typed; time: seconds
    Refresh,       // read the folder again
    Visible,       // index .. end (exclusive): rows on screen, whose sizes are wanted
};

struct BrowserEvent {
    BrowserAction action = BrowserAction::Refresh;
    int index = -1;
    std::string text;
    double time = 0.0;
    int end = -1;
};

/// Seconds after which typing starts a new type-ahead word.
inline constexpr double kTypeAheadReset = 1.0;

/// Opens the browser on `start` (its folder when it names a file; the first
/// place when it is empty or cannot be read).
void browser_open(BrowserState& s, BrowserMode mode, const std::string& title, const BrowserFilter& filter,
                  const std::string& start, const std::vector<UserPlace>& places);

/// Applies one event. Reads folders from the file system; no ImGui.
void browser_apply(BrowserState& s, const BrowserEvent& e);

/// "Auswählen" is possible: a file is selected (file mode), or always (folder mode).
bool browser_can_choose(const BrowserState& s);

/// The path from the root down to `folder`, one crumb per element.
std::vector<BrowserCrumb> browser_crumbs(const std::string& folder);

/// The entry behind shown[i], or null.
const BrowserEntry* browser_shown(const BrowserState& s, int i);

/// A size as the list shows it: "512 B", "38 kB", "2,6 MB", "1,25 GB".
std::string browser_size_text(std::uint64_t bytes);

}  // namespace kvr
