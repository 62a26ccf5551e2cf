/*
 * Imports, removes and repairs texture packs on a background thread and draws the controls for it.
 * A row button asks for a popup, the popup opens a file dialog or starts a removal, and the
 * dialog's callback only stores the chosen path. texture_frame, called once per frame, collects a
 * finished job and starts the import for a stored path. There is one worker thread: atomics carry
 * its progress and its end, and the mutex guards the message and the dialog's fields, which the
 * worker or the callback may write while the window is being drawn.
 */
#include "launcher/texture_panel.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <exception>

#include "collection/game_catalogue.h"
#include "mods/texture_pack_import.h"
#include "ui/popup_keys.h"

namespace kvr {

namespace {

constexpr ImVec4 kAmber(0.95f, 0.75f, 0.20f, 1.0f);

// Which game the popups are about, and which popup a row asked for this frame.
// Set by the card buttons, read after the cards.
int tex_popup_game = -1;
const char* tex_popup_request = nullptr;

// Lives at namespace scope because SDL does not copy the filters and needs them until the dialog's
// callback has run.
const SDL_DialogFileFilter kZipFilter[] = {{"ZIP-Archiv", "zip"}};

// An entry without a CollectionGame is refused too, since the jobs and popups read its title and
// serial without another check.
bool valid_game(const std::vector<GameEntry>& games, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < games.size() && games[static_cast<std::size_t>(i)].game;
}

void join_worker(TextureImport& tex) {
    if (tex.worker.joinable()) tex.worker.join();
}

}  // namespace

// The worker holds a reference to this object, and destroying a std::thread that is still joinable
// ends the program.
TextureImport::~TextureImport() { join_worker(*this); }

void texture_refresh(TextureImport& tex, const std::vector<GameEntry>& games) {
    // Rebuilt from scratch so that has_pack keeps one entry for each game, at the same index as in
    // `games`.
    tex.has_pack.assign(games.size(), false);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const GameEntry& g = games[i];
        if (!g.built() || !g.game) continue;
        tex.has_pack[i] = texture_pack_present(g.dir, g.game->serial);
    }
    // A cut-off import or removal is settled before anything else may touch
    // the pack or start the game; deleting a cut-off removal's files can take
    // long, so it runs on the worker like the removal itself.
    if (tex.busy.load()) return;
    // resize keeps the marks already set. Without them a recovery that fails would be started
    // again by the refresh that follows its own end, over and over.
    tex.settle_tried.resize(games.size(), false);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const GameEntry& g = games[i];
        if (!g.built() || !g.game || tex.settle_tried[i] || !texture_pack_unsettled(g.dir, g.game->serial)) continue;
        tex.settle_tried[i] = true;
        const GameEntry entry = g;
        texture_run(tex, static_cast<int>(i), "Texturpaket wird aufgeräumt...", [entry](const auto& progress) {
            std::string error;
            if (texture_pack_recover(entry.dir, entry.game->serial, progress, &error)) return std::string();
            return std::string("Texturpaket von ") + entry.game->title + " nicht aufgeräumt: " + error;
        });
        // One game per call. When this job ends, texture_frame refreshes again and the next
        // unsettled game gets its turn, so two cut-off packs are settled one after the other.
        return;
    }
}

// Starts `job` on the worker. Expects no job to be running: join_worker would otherwise hold up
// the calling thread until that job ends. The join itself is needed because assigning to a
// joinable std::thread ends the program.
void texture_run(TextureImport& tex, int game, const char* activity, TextureJob job) {
    join_worker(tex);
    tex.game = game;
    // Only the pointer is kept, and it is drawn in later frames, so it has to outlive the job; the
    // callers here pass string literals.
    tex.activity = activity;
    tex.progress_done.store(0);
    tex.progress_total.store(0);
    // The flags are set before the thread exists. Set afterwards, they could overwrite the `done`
    // of a job that ends at once, and `busy` would never be cleared.
    tex.done.store(false);
    tex.busy.store(true);
    tex.worker = std::thread([&tex, job = std::move(job)] {
        const auto progress = [&tex](std::uint64_t done, std::uint64_t total) {
            tex.progress_total.store(total);
            tex.progress_done.store(done);
        };
        std::string message;
        try {
            message = job(progress);
        } catch (const std::exception& e) {
            // The jobs report by message; this only keeps a stray exception
            // (out of memory) from ending the program with the worker.
            message = e.what();
        }
        std::lock_guard<std::mutex> lock(tex.mutex);
        // An empty message leaves the earlier line standing, which is how a successful clean-up
        // stays silent.
        if (!message.empty()) tex.message = std::move(message);
        // Comes last, so that the frame which sees `done` also finds the message in place and its
        // join returns quickly.
        tex.done.store(true);
    });
}

void texture_start(TextureImport& tex, const std::vector<GameEntry>& games, int game, const std::string& path) {
    if (!valid_game(games, game)) return;
    // The job gets its own copies of the entry and the path, because `games` may be rescanned
    // while it runs. The CollectionGame behind entry.game is still shared and has to outlive the
    // job.
    const GameEntry entry = games[static_cast<std::size_t>(game)];
    texture_run(tex, game, "Texturpaket wird importiert...", [entry, path](const auto& progress) {
        std::string error;
        std::uint64_t count = 0;
        const bool ok = texture_pack_import(path, entry.dir, entry.game->serial, progress, error, &count);
        std::string message = ok ? std::string("Texturpaket für ") + entry.game->title + " übernommen (" +
                                       std::to_string(count) + " Bilder). Wirkt beim nächsten Start."
                                 : "Texturpaket nicht übernommen: " + error;
        SDL_Log("kvr-collection: %s", message.c_str());
        return message;
    });
}

// SDL reports three outcomes: a null list is an error, an empty list a cancelled dialog, otherwise
// the first entry is the choice. The callback may run on another thread, so it starts no job
// itself.
void on_texture_pick(void* userdata, const char* const* filelist, int /*filter*/) {
    auto* tex = static_cast<TextureImport*>(userdata);
    std::lock_guard<std::mutex> lock(tex->mutex);
    if (!filelist) {
        tex->message = std::string("Auswahl fehlgeschlagen: ") + SDL_GetError();
    } else if (filelist[0] && filelist[0][0]) {
        tex->picked = filelist[0];
        // The game travels with the path, since dialog_game is reset below for all three outcomes.
        tex->pick_game = tex->dialog_game;
    } else {
        // Cancelled: what the line said is about an earlier attempt.
        tex->message.clear();
    }
    tex->dialog_game = -1;
}

void texture_open_dialog(TextureImport& tex, int game, SDL_Window* window, bool folder) {
    {
        std::lock_guard<std::mutex> lock(tex.mutex);
        // Has to be set before the dialog is shown. If the callback ran inside the call and this
        // came later, the reset would be overwritten and texture_busy would stay true.
        tex.dialog_game = game;
    }
    // Unlocked: without a dialog driver the callback runs inside this call,
    // with the portal inside a later SDL_PollEvent, with zenity on its own thread.
    if (folder)
        SDL_ShowOpenFolderDialog(on_texture_pick, &tex, window, nullptr, false);
    else
        SDL_ShowOpenFileDialog(on_texture_pick, &tex, window, kZipFilter, 1, nullptr, false);
}

bool texture_frame(TextureImport& tex, const std::vector<GameEntry>& games) {
    bool finished = true;
    // The exchange takes `done` back to false in the same step, so each finished job is handled
    // once.
    if (tex.done.compare_exchange_strong(finished, false)) {
        join_worker(tex);
        // Cleared before the refresh, which starts no clean-up while `busy` is set.
        tex.busy.store(false);
        texture_refresh(tex, games);
    }

    std::string path;
    int game = -1;
    {
        std::lock_guard<std::mutex> lock(tex.mutex);
        // Path and game are taken out together under the lock, so one pick starts at most one
        // import.
        path.swap(tex.picked);
        game = tex.pick_game;
        tex.pick_game = -1;
    }
    // `busy` is read again here because the refresh above may just have started a clean-up. A pick
    // that meets a running job is dropped, not queued.
    if (!path.empty() && game >= 0 && !tex.busy.load()) texture_start(tex, games, game, path);

    return texture_busy(tex);
}

// Covers an open dialog as well as a running job, whereas texture_import_running looks at the job
// alone.
bool texture_busy(TextureImport& tex) {
    int dialog = -1;
    {
        std::lock_guard<std::mutex> lock(tex.mutex);
        dialog = tex.dialog_game;
    }
    return tex.busy.load() || dialog >= 0;
}

bool texture_import_running(const TextureImport& tex) { return tex.busy.load(); }

bool texture_remove_start(TextureImport& tex, const std::vector<GameEntry>& games, int game) {
    if (!valid_game(games, game) || tex.busy.load()) return false;
    const GameEntry entry = games[static_cast<std::size_t>(game)];
    texture_run(tex, game, "Texturpaket wird entfernt...", [entry](const auto& progress) {
        std::string error;
        return texture_pack_remove(entry.dir, entry.game->serial, error, progress)
                   ? std::string("Texturpaket von ") + entry.game->title + " entfernt. Wirkt beim nächsten Start."
                   : "Texturpaket nicht entfernt: " + error;
    });
    return true;
}

// Waits for a running job to finish; there is no way to cancel one, so this can take as long as
// the import or removal does.
void texture_shutdown(TextureImport& tex) { join_worker(tex); }

// ---------------------------------------------------------------------------
// Drawing

void texture_draw_row(TextureImport& tex, int game, bool busy) {
    const bool has = game >= 0 && static_cast<std::size_t>(game) < tex.has_pack.size() &&
                     tex.has_pack[static_cast<std::size_t>(game)];
    ImGui::PushID("tex");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(has ? "Texturen: eigenes Paket" : "Texturen: original");
    ImGui::SameLine();
    ImGui::BeginDisabled(busy);
    if (ImGui::SmallButton("Texturpaket importieren...")) texture_ask_popup(game, kTextureImportPopup);
    ImGui::SameLine();
    // Nested in the outer block, so removing needs both an idle panel and an existing pack, while
    // importing needs only the first.
    ImGui::BeginDisabled(!has);
    if (ImGui::SmallButton("Entfernen")) texture_ask_popup(game, kTextureRemovePopup);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::PopID();
}

// Only notes the wish. ImGui derives a popup's ID from the current ID stack, so opening it here,
// below the row's "tex" ID, would not match the BeginPopupModal in texture_draw_popups.
void texture_ask_popup(int game, const char* popup) {
    tex_popup_game = game;
    tex_popup_request = popup;
}

void texture_draw_popups(TextureImport& tex, const std::vector<GameEntry>& games, SDL_Window* window) {
    if (tex_popup_request) {
        ImGui::OpenPopup(tex_popup_request);
        tex_popup_request = nullptr;
    }
    // Unlike the request, the game index is kept, because the popup stays open over many frames
    // and needs it in each one.
    const int g = tex_popup_game;
    const bool known = valid_game(games, g);
    const CollectionGame* game = known ? games[static_cast<std::size_t>(g)].game : nullptr;

    if (ImGui::BeginPopupModal(kTextureImportPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The list may have changed while the popup was open; an index that no longer names a game
        // closes it. EndPopup below still has to run, as BeginPopupModal returned true.
        if (!game) {
            ImGui::CloseCurrentPopup();
        } else {
            ImGui::Text("Texturpaket für %s wählen:", game->title);
            ImGui::TextDisabled("ZIP-Datei oder Ordner (z. B. ein DuckStation-Paket für %s).", game->serial);
            if (static_cast<std::size_t>(g) < tex.has_pack.size() && tex.has_pack[static_cast<std::size_t>(g)])
                ImGui::TextColored(kAmber, "Das vorhandene Texturpaket wird ersetzt. Eigene Dumps bleiben.");
            if (ImGui::Button("ZIP-Datei...")) {
                texture_open_dialog(tex, g, window, false);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Ordner...")) {
                texture_open_dialog(tex, g, window, true);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Abbrechen") || popup_cancel_pressed()) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (ImGui::BeginPopupModal(kTextureRemovePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!game) {
            ImGui::CloseCurrentPopup();
        } else {
            ImGui::Text("Texturpaket von %s entfernen? Eigene Dumps bleiben.", game->title);
            if (ImGui::Button("Entfernen")) {
                // A refusal because of a running job is not reported here; the popup closes and
                // the pack stays.
                texture_remove_start(tex, games, g);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Abbrechen") || popup_cancel_pressed()) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void texture_draw_status(TextureImport& tex) {
    if (tex.busy.load()) {
        const std::uint64_t total = tex.progress_total.load();
        const std::uint64_t done = tex.progress_done.load();
        // Until the first progress report the total is 0 and the bar stays empty. Later 3 of 12
        // gives 0.25, divided as double because float cannot hold large counts exactly.
        const float fraction = total == 0 ? 0.0f : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
        ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), tex.activity);
        return;
    }
    std::string message;
    {
        std::lock_guard<std::mutex> lock(tex.mutex);
        // Copied so that the mutex is free again before the text is drawn.
        message = tex.message;
    }
    if (!message.empty()) ImGui::TextWrapped("%s", message.c_str());
}

}  // namespace kvr
