// The texture pack panel without a window: the per-frame step, the dialog
// callback, the worker and the busy rule, with real imports on real folders;
// the system dialog through SDL itself (no driver, and a stand-in zenity
// because no desktop runs here; the portal needs a session bus and is not
// covered); and the drawing in a headless ImGui context.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/game_launch.h"
#include "launcher/home_screen.h"
#include "launcher/texture_panel.h"
#include "mods/texture_pack_import.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"

// SDL 3.2.10 never frees a detached thread (SDL_DetachThread marks the
// handle invalid before the state checks that would free it), so the zenity
// dialog thread's handle is always lost. That is SDL's, not ours.
// SDL is built without frame pointers: the slow unwinder finds the frame.
extern "C" const char* __lsan_default_suppressions() { return "leak:SDL_Zenity_ShowFileDialogWithProperties\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace kvr {
namespace {

using test::TempDir;
using test::write_file;

// Game 0 built in the temporary folder, game 1 not built.
std::vector<GameEntry> make_games(const TempDir& tmp) {
    std::vector<GameEntry> g(2);
    g[0].game = &kGames[0];
    g[1].game = &kGames[1];
    g[0].dir = tmp / "kvr1996/";
    g[1].dir = tmp / "kvr2000/";
    g[0].exe = g[0].dir + kGames[0].slug;
    return g;
}

std::string message(TextureImport& tex) {
    std::lock_guard<std::mutex> lock(tex.mutex);
    return tex.message;
}

void set_dialog_open(TextureImport& tex, int game) {
    std::lock_guard<std::mutex> lock(tex.mutex);
    tex.dialog_game = game;
}

void pick(TextureImport& tex, const std::string& path) {
    const char* list[] = {path.c_str(), nullptr};
    on_texture_pick(&tex, list, 0);
}

// Runs frames until `done` holds; a guard against hanging, not a timing check.
bool frames_until(TextureImport& tex, const std::vector<GameEntry>& games, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        texture_frame(tex, games);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(TexturePanel, PickStartProgressDoneRefreshThenRemove) {
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    for (const char* f : {"a.png", "b.png", "sub/c.webp", "config.yaml"}) write_file(tmp / "pack/" + f, f);

    TextureImport tex;
    texture_refresh(tex, games);
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{false, false}));

    set_dialog_open(tex, 0);
    EXPECT_TRUE(texture_busy(tex)) << "an open dialog makes the screen busy";
    EXPECT_FALSE(texture_import_running(tex)) << "but holds no game start back";
    pick(tex, tmp / "pack");
    EXPECT_FALSE(texture_busy(tex));

    EXPECT_TRUE(texture_frame(tex, games)) << "the picked path starts an import at once";
    EXPECT_TRUE(texture_import_running(tex));
    EXPECT_EQ(tex.game, 0);
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));

    EXPECT_FALSE(tex.worker.joinable());
    EXPECT_EQ(tex.progress_done.load(), 4u);
    EXPECT_EQ(tex.progress_total.load(), 4u);
    EXPECT_EQ(message(tex), "Texturpaket für Kalvaro übernommen (3 Bilder). Wirkt beim nächsten Start.");
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{true, false}));

    // The removal runs on the worker too: the frame only starts it.
    ASSERT_TRUE(texture_remove_start(tex, games, 0));
    EXPECT_TRUE(texture_import_running(tex));
    EXPECT_STREQ(tex.activity, "Texturpaket wird entfernt...");
    EXPECT_FALSE(texture_remove_start(tex, games, 0)) << "one job at a time";
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));
    EXPECT_EQ(message(tex), "Texturpaket von Kalvaro entfernt. Wirkt beim nächsten Start.");
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{false, false}));
    EXPECT_EQ(tex.progress_done.load(), tex.progress_total.load());
    EXPECT_GE(tex.progress_total.load(), 4u) << "three images, a sub-folder and the folder itself";

    // A failed import reports the reason and recomputes the state as well.
    texture_start(tex, games, 0, tmp / "nothing-here");
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));
    EXPECT_EQ(message(tex), "Texturpaket nicht übernommen: Quelle ist weder eine ZIP-Datei noch ein Ordner.");
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{false, false}));
}

TEST(TexturePanel, StartUpRefreshPutsBackAPackAnImportLeftHalfSwapped) {
    // The launcher was killed after the old images were moved aside and
    // before the new ones took their place; its journal says so.
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    const std::string pack = games[0].dir + "mods/texture-packs/SLES-04417/";
    write_file(pack + "replacements.old/old.png", "old");
    write_file(pack + "replacements.import-tmp/new.png", "new");
    write_file(pack + "kvr-import.journal", "");
    TextureImport tex;
    texture_refresh(tex, games);
    EXPECT_TRUE(texture_import_running(tex)) << "settling runs on the worker, and holds a game start back";
    EXPECT_STREQ(tex.activity, "Texturpaket wird aufgeräumt...");
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(pack + "kvr-import.journal"));
    EXPECT_EQ(test::read_file(pack + "replacements/old.png"), "old");
    EXPECT_FALSE(std::filesystem::exists(pack + "replacements.import-tmp"));
    EXPECT_FALSE(std::filesystem::exists(pack + "replacements.old"));
}

TEST(TexturePanel, APackThatCannotBeSettledIsTriedOnceAndSaysWhy) {
    // An import was cut off after its swap, and the state file cannot be
    // written (a folder stands in its place): settling fails every time.
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    const std::string pack = games[0].dir + "mods/texture-packs/SLES-04417/";
    write_file(pack + "replacements/a.png", "A");
    write_file(pack + "kvr-import.journal", "");
    write_file(games[0].dir + "mods/state.toml/keep", "k");
    TextureImport tex;
    texture_refresh(tex, games);
    ASSERT_TRUE(texture_import_running(tex));
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));
    EXPECT_EQ(message(tex).rfind("Texturpaket von Kalvaro nicht aufgeräumt: Mod-Auswahl (state.toml) lässt sich nicht "
                                 "speichern: ", 0),
              0u)
        << message(tex);
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(texture_frame(tex, games)) << "tried again";
    texture_refresh(tex, games);
    EXPECT_FALSE(texture_import_running(tex));
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{true, false}));
}

TEST(TexturePanel, DialogOutcomes) {
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    struct Row {
        const char* what;
        bool null_list;
        const char* first;
        std::string expected_message;
    };
    const std::vector<Row> rows = {
        {"cancelled: empty list", false, nullptr, ""},
        {"cancelled through zenity: empty path", false, "", ""},
        {"failed dialog", true, nullptr, "Auswahl fehlgeschlagen: kein Dialog"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TextureImport tex;
        texture_refresh(tex, games);
        set_dialog_open(tex, 0);
        SDL_SetError("kein Dialog");
        const char* list[] = {row.first, nullptr};
        on_texture_pick(&tex, row.null_list ? nullptr : list, -1);
        EXPECT_FALSE(texture_frame(tex, games));
        EXPECT_FALSE(texture_import_running(tex));
        EXPECT_FALSE(tex.worker.joinable());
        EXPECT_EQ(message(tex), row.expected_message);
    }
}

// A job on the panel's worker that cannot go on until the test lets it, and
// then imports a FIFO picked as the ZIP file: the import must fail at once
// instead of waiting for a writer that never comes.
struct BlockedImport {
    std::string fifo;
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    explicit BlockedImport(const TempDir& tmp) : fifo(tmp / "blocked.zip") { ::mkfifo(fifo.c_str(), 0600); }
    void start(TextureImport& tex, const std::vector<GameEntry>& games, int game) {
        const GameEntry entry = games[static_cast<std::size_t>(game)];
        texture_run(tex, game, "Texturpaket wird importiert...", [this, entry](const auto& progress) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [this] { return go; });
            }
            std::string error;
            return texture_pack_import(fifo, entry.dir, entry.game->serial, progress, error)
                       ? std::string("übernommen")
                       : "Texturpaket nicht übernommen: " + error;
        });
    }
    bool release() {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        cv.notify_all();
        return true;
    }
};

TEST(TexturePanel, WhileAnImportRunsPicksAreDroppedAndTheGameStartWaits) {
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    write_file(tmp / "other/a.png", "A");
    BlockedImport blocked(tmp);

    TextureImport tex;
    texture_refresh(tex, games);
    blocked.start(tex, games, 0);
    ASSERT_TRUE(texture_import_running(tex));

    // A double click on the card during the import requests the start ...
    HomeState home;
    home.selected = 0;
    const bool busy = texture_frame(tex, games);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(home_play_enabled(home, games, busy)) << "\"Spielen\" is disabled while busy";
    home_apply(home, {HomeAction::DoubleClick, 0}, games, busy);
    EXPECT_EQ(home.launch_request, 0);
    AutostartQueue queue;
    EXPECT_FALSE(schedule_step(queue, home.launch_request, 100, texture_import_running(tex)));

    // ... and a path picked meanwhile is dropped, not queued.
    set_dialog_open(tex, 0);
    pick(tex, tmp / "other");
    EXPECT_TRUE(texture_frame(tex, games));
    {
        std::lock_guard<std::mutex> lock(tex.mutex);
        EXPECT_EQ(tex.picked, "");
        EXPECT_EQ(tex.pick_game, -1);
    }

    ASSERT_TRUE(blocked.release());
    ASSERT_TRUE(frames_until(tex, games, [&] { return !tex.busy.load(); }));
    EXPECT_EQ(message(tex), "Texturpaket nicht übernommen: ZIP-Datei lässt sich nicht öffnen: " + blocked.fifo +
                                " (keine gewöhnliche Datei)");
    EXPECT_FALSE(texture_frame(tex, games)) << "the dropped path starts nothing later";
    EXPECT_EQ(tex.has_pack, (std::vector<bool>{false, false}));
    EXPECT_TRUE(schedule_step(queue, home.launch_request, 101, texture_import_running(tex)))
        << "the waiting start goes ahead once the import has finished";
}

TEST(TexturePanel, ShutdownJoinsARunningImport) {
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    BlockedImport blocked(tmp);
    TextureImport tex;
    blocked.start(tex, games, 0);
    std::thread releaser([&] { blocked.release(); });
    texture_shutdown(tex);
    releaser.join();
    EXPECT_FALSE(tex.worker.joinable());
    EXPECT_TRUE(tex.done.load());
}

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The real SDL dialog functions. SDL keeps the driver it found, so both cases
// run in one test, the one without any driver first.
TEST(TexturePanel, SystemDialogWithoutDriverAndThroughZenity) {
    TempDir tmp;
    const std::vector<GameEntry> games = make_games(tmp);
    write_file(tmp / "pack/replacements/a.png", "A");
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");

    // No zenity on PATH: SDL calls back at once, inside the Show call. The
    // lock must not be held there, or this would never return.
    ::setenv("PATH", (tmp / "empty").c_str(), 1);
    TextureImport tex;
    texture_refresh(tex, games);
    texture_open_dialog(tex, 0, nullptr, false);
    EXPECT_FALSE(texture_busy(tex));
    EXPECT_EQ(message(tex).rfind("Auswahl fehlgeschlagen: ", 0), 0u) << message(tex);
    EXPECT_GT(message(tex).size(), std::string("Auswahl fehlgeschlagen: ").size());

    // A stand-in zenity that "chooses" the pack: SDL runs it and calls back
    // from a thread of its own.
    write_file(tmp / "bin/zenity", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nprintf '%s\\n' \"$TEX_PICK\"\n");
    ::chmod((tmp / "bin/zenity").c_str(), 0755);
    ::setenv("PATH", (tmp / "bin:" + old_path).c_str(), 1);
    ::setenv("TEX_PICK", (tmp / "pack").c_str(), 1);
    const std::size_t threads_before = thread_count();
    texture_open_dialog(tex, 0, nullptr, true);
    ASSERT_TRUE(frames_until(tex, games, [&] { return tex.has_pack[0]; }));
    EXPECT_FALSE(texture_busy(tex));
    EXPECT_EQ(message(tex), "Texturpaket für Kalvaro übernommen (1 Bilder). Wirkt beim nächsten Start.");
    ::setenv("PATH", old_path.c_str(), 1);
    // SDL's detached dialog thread frees itself when it ends; let it end first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread_count() > threads_before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    SDL_Quit();  // frees the hint
}

// --- drawing ------------------------------------------------------------------

class TexturePanelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        games = make_games(tmp);
        texture_refresh(tex, games);
    }
    void TearDown() override { texture_shutdown(tex); }

    test::HeadlessImGui imgui;  // outlives SetUp and TearDown

    // One frame of the home screen with the panel hooked in where it belongs.
    void frame() { imgui.frame([&] { draw(); }); }

    void draw() {
        const bool busy = texture_frame(tex, games);
        HomeView view;
        view.busy = busy;
        HomeHooks hooks;
        hooks.card_row = [&](int i) {
            texture_draw_row(tex, i, busy);
            remove_rect_min = ImGui::GetItemRectMin();  // "Entfernen" is the row's last item
            remove_rect_max = ImGui::GetItemRectMax();
            remove_enabled = !(ImGui::GetCurrentContext()->LastItemData.ItemFlags & ImGuiItemFlags_Disabled);
        };
        hooks.after_cards = [&] {
            texture_draw_popups(tex, games, nullptr);
            import_open = ImGui::IsPopupOpen(kTextureImportPopup);
            remove_open = ImGui::IsPopupOpen(kTextureRemovePopup);
            texture_draw_status(tex);
        };
        home_draw(home, games, view, hooks);
    }

    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame();
    }
    ImVec2 remove_button() const {
        return ImVec2((remove_rect_min.x + remove_rect_max.x) / 2, (remove_rect_min.y + remove_rect_max.y) / 2);
    }
    ImVec2 import_button() const {
        return ImVec2(remove_rect_min.x - ImGui::GetStyle().ItemSpacing.x - 6, remove_button().y);
    }

    TempDir tmp;
    std::vector<GameEntry> games;
    TextureImport tex;
    HomeState home;
    ImVec2 remove_rect_min, remove_rect_max;
    bool remove_enabled = false;
    bool import_open = false;
    bool remove_open = false;
};

TEST_F(TexturePanelDraw, RemoveNeedsAnOwnPack) {
    frame();
    frame();
    EXPECT_FALSE(remove_enabled) << "no own pack: \"Entfernen\" is disabled";
    click(remove_button());
    EXPECT_FALSE(remove_open);

    write_file(games[0].dir + "mods/texture-packs/SLES-04417/replacements/a.png", "A");
    texture_refresh(tex, games);
    frame();
    EXPECT_TRUE(remove_enabled);
    click(remove_button());
    EXPECT_TRUE(remove_open);
    EXPECT_FALSE(import_open);
}

TEST_F(TexturePanelDraw, ImportButtonOpensItsPopup) {
    write_file(games[0].dir + "mods/texture-packs/SLES-04417/replacements/a.png", "A");
    texture_refresh(tex, games);  // with the amber replacement notice
    frame();
    frame();
    click(import_button());
    EXPECT_TRUE(import_open);
    EXPECT_FALSE(remove_open);
    frame();
}

TEST_F(TexturePanelDraw, BusyDisablesTheRowAndShowsTheProgress) {
    BlockedImport blocked(tmp);
    blocked.start(tex, games, 0);
    frame();
    frame();
    click(import_button());
    EXPECT_FALSE(import_open) << "no texture action while an import runs";
    tex.progress_total.store(0);
    frame();  // the bar at 0 while the total is unknown
    ASSERT_TRUE(blocked.release());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tex.busy.load() && std::chrono::steady_clock::now() < until) frame();
    EXPECT_FALSE(tex.busy.load());
    frame();  // the message as wrapped text
}

}  // namespace
}  // namespace kvr
