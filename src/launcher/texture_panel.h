#pragma once
// The texture pack panel of the home screen: per built game, whether it has
// its own HD texture pack, the buttons to import or remove one, the two
// popups, the system's file and folder dialogs, the worker thread that runs
// an import, a removal or the settling of a cut-off one (each may touch
// thousands of files, so none of them runs on the frame thread), the progress
// bar and the result message.
//
// How the launcher uses it (one TextureImport lives in launcher_main's frame
// for the whole run):
//   start-up, after the presets have loaded:  texture_refresh(tex, games);
//                       (it also starts settling what a cut-off import or
//                        removal left behind, on the worker)
//   home screen, in this order inside "##main":
//     after the heading and its separator:    const bool busy = texture_frame(tex, games);
//     in card i of a built game, after the disabled block of the card,
//     still inside the card's child and PushID(i):  texture_draw_row(tex, i, busy);
//     after the last card:                     texture_draw_popups(tex, games, window);
//                                              texture_draw_status(tex);
//     then the preset row; "Spielen" and "Spiel hinzufügen / neu bauen..."
//     get ImGui::BeginDisabled(busy) (not "Beenden").
//   game start at the end of a frame: carry out launch_request only while
//     texture_import_running(tex) is false; otherwise keep the request
//     pending for a later frame (a double click during an import starts the
//     game once the import has finished).
//   PC wizard closed, games rescanned:        texture_refresh(tex, games);
//   shutdown, first of all:                    texture_shutdown(tex);   (joins the worker)
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;

namespace kvr {

struct GameEntry;

/// Popup names, shared by the code that opens them and the code that draws them.
inline constexpr const char* kTextureImportPopup = "Texturpaket importieren";
inline constexpr const char* kTextureRemovePopup = "Texturpaket entfernen";

/// The launcher's texture state. The dialog callbacks may run on any thread,
/// the import on its worker; see the comment of each member for its guard.
struct TextureImport {
    std::mutex mutex;                              ///< guards picked, pick_game, dialog_game, message
    std::string picked;                            ///< [mutex] path chosen in a dialog, not yet taken over
    int pick_game = -1;                            ///< [mutex] game index of `picked`; -1 for none
    int dialog_game = -1;                          ///< [mutex] game index whose dialog is open; -1 for none
    std::thread worker;                            ///< [main thread] the import thread
    std::atomic<bool> busy{false};                 ///< an import runs (set and cleared by the main thread)
    std::atomic<bool> done{false};                 ///< set by the worker as its last step; collected per frame
    std::atomic<std::uint64_t> progress_done{0};   ///< files written by the running import
    std::atomic<std::uint64_t> progress_total{0};  ///< files in all; 0 while unknown
    int game = -1;                                 ///< [main thread] game index of the running or last import
    std::string message;                           ///< [mutex] last result text, shown under the cards
    std::vector<bool> has_pack;                    ///< [main thread] per game index: own texture pack installed
    const char* activity = "";                     ///< [main thread] overlay text of the progress bar
    std::vector<bool> settle_tried;                ///< [main thread] per game index: settling was started this run

    TextureImport() = default;
    ~TextureImport();  // joins a worker that was not joined yet
    TextureImport(const TextureImport&) = delete;
    TextureImport& operator=(const TextureImport&) = delete;
};

/// Recomputes has_pack for every game (unbuilt games: false). While the worker
/// is idle it also starts settling the first built game whose pack folder
/// holds a cut-off import or removal (the panel is busy meanwhile; the next
/// refresh after it takes the next game). Each game is settled at most once
/// a run: one that cannot be settled is not tried again every frame (the next
/// import or removal of it settles first anyway).
void texture_refresh(TextureImport& tex, const std::vector<GameEntry>& games);

/// Work for the worker thread: gets the progress callback, returns the
/// message to show (an empty one leaves the last message as it is).
using TextureJob = std::function<std::string(const std::function<void(std::uint64_t, std::uint64_t)>& progress)>;

/// Runs `job` for game index `game` on the worker thread, with `activity` as
/// the progress bar's text. Main thread only, and only while the worker is
/// idle. The import, the removal and the settling all run through here.
void texture_run(TextureImport& tex, int game, const char* activity, TextureJob job);

/// Starts the import of `path` for game index `game` on the worker thread.
/// Main thread only, and only while no import runs.
void texture_start(TextureImport& tex, const std::vector<GameEntry>& games, int game, const std::string& path);

/// Callback of both dialogs (SDL_DialogFileCallback); `userdata` is the
/// TextureImport. A null `filelist` is a failed dialog, an empty one a
/// cancelled dialog (which clears the last message). Safe on any thread.
void on_texture_pick(void* userdata, const char* const* filelist, int filter);

/// Opens the system's ZIP file dialog (`folder` false) or folder dialog for
/// game index `game`, with `window` as parent (may be null). The lock is not
/// held during the call, so the callback may run inside it (no dialog
/// driver), on a thread of its own, or later inside SDL_PollEvent.
void texture_open_dialog(TextureImport& tex, int game, SDL_Window* window, bool folder);

/// Per-frame bookkeeping, before the cards: collects a finished import,
/// starts an import of a freshly picked path (a path picked while an import
/// runs is dropped). Returns the home screen's busy condition.
bool texture_frame(TextureImport& tex, const std::vector<GameEntry>& games);

/// Busy condition of the home screen: an import runs or a texture dialog is open.
bool texture_busy(TextureImport& tex);

/// True while the worker runs (an import, a removal, a settling); a requested
/// game start waits for it.
bool texture_import_running(const TextureImport& tex);

/// Starts the removal of the pack of game index `game` on the worker thread;
/// the frame that collects it sets the message and refreshes has_pack. Main
/// thread only, and only while the worker is idle. False when nothing was
/// started (no such built game, or the worker is busy).
bool texture_remove_start(TextureImport& tex, const std::vector<GameEntry>& games, int game);

/// Joins a worker that is still joinable. First step of the launcher's shutdown.
void texture_shutdown(TextureImport& tex);

// Drawing (ImGui). No lock is held while drawing or while a dialog is shown.

/// The texture row of the card of built game `game`; `busy` from texture_frame.
void texture_draw_row(TextureImport& tex, int game, bool busy);
/// What the row's buttons do: remember `game` for the popups and ask for
/// `popup` (kTextureImportPopup or kTextureRemovePopup), opened after the cards.
void texture_ask_popup(int game, const char* popup);

/// Opens a popup asked for by a row this frame and draws both popups.
/// `window` is the parent of the file dialogs (may be null).
void texture_draw_popups(TextureImport& tex, const std::vector<GameEntry>& games, SDL_Window* window);
/// Progress bar while the worker runs, else the last message.
void texture_draw_status(TextureImport& tex);

}  // namespace kvr
