// The home screen's popups on the launcher's own fonts and style, without a
// window: Escape and the gamepad's B cancel each of them as "Abbrechen" does,
// the import popup names the game and its serial and warns in amber before it
// replaces a pack, the remove popup's own "Entfernen" removes the pack of the
// game it was opened for, and the texture line forgets a stale error when a
// file dialog is cancelled.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>

#include "launcher/texture_panel.h"
#include "launcher_screen.h"
#include "mods/shared_settings.h"
#include "mods/texture_pack_import.h"
#include "ui/text_colors.h"

namespace kvr {
namespace {

using test::LauncherScreen;

std::string message(TextureImport& tex) {
    std::lock_guard<std::mutex> lock(tex.mutex);
    return tex.message;
}

bool has_pack(const GameEntry& g) { return texture_pack_present(g.dir, g.game->serial); }

// The text the next frame draws, popups included.
std::string drawn_text(LauncherScreen& s) {
    std::string text;
    s.before_cards = [] { ImGui::LogToBuffer(); };
    s.after_beenden = [&] {
        text = ImGui::GetCurrentContext()->LogBuffer.c_str();  // LogFinish empties it
        ImGui::LogFinish();
    };
    s.frame();
    s.before_cards = nullptr;
    s.after_beenden = nullptr;
    return text;
}

// Outside a frame there is no current window to take the name's ID from;
// the texture popups are opened at the top of "##main".
bool popup_open(const char* name) { return ImGui::IsPopupOpen(LauncherScreen::main()->GetID(name), 0); }

ImGuiWindow* top_popup() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

bool window_has_colour(ImGuiWindow* w, const ImVec4& colour) {
    const ImU32 col = ImGui::GetColorU32(colour);
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
        if (v.col == col) return true;
    return false;
}

// Top-left corner of the first button drawn in `w` (its leftmost one on the
// first button row), whether the mouse is over it or not.
ImVec2 first_button(ImGuiWindow* w) {
    const auto is_button = [](ImU32 col) {
        for (const ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
            if ((col & ~IM_COL32_A_MASK) == (ImGui::GetColorU32(c) & ~IM_COL32_A_MASK)) return true;
        return false;
    };
    ImVec2 at(1e9f, 1e9f);
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
        if (is_button(v.col) && (v.col & IM_COL32_A_MASK) != 0) {
            if (v.pos.y < at.y - 0.5f) at = v.pos;
            else if (v.pos.y < at.y + 0.5f && v.pos.x < at.x) at.x = v.pos.x;
        }
    return at;
}

class Popups : public ::testing::Test {
protected:
    void SetUp() override { s.frames(2); }

    void open(int game, const char* popup) {
        texture_ask_popup(game, popup);  // what the card's button does
        s.frames(2);
        ASSERT_TRUE(popup_open(popup));
    }

    LauncherScreen s{1.0f};
};

TEST_F(Popups, EscapeAndTheGamepadsBCancelEveryPopup) {
    const std::string settings_before = shared_settings_load(s.tmp / "config/", s.presets.game_dir);
    for (const ImGuiKey cancel : {ImGuiKey_Escape, ImGuiKey_GamepadFaceRight}) {
        SCOPED_TRACE(ImGui::GetKeyName(cancel));
        open(1, kTextureImportPopup);
        s.key(cancel);
        EXPECT_FALSE(popup_open(kTextureImportPopup));
        EXPECT_FALSE(texture_busy(s.tex)) << "no file dialog was opened";

        open(1, kTextureRemovePopup);
        s.key(cancel);
        EXPECT_FALSE(popup_open(kTextureRemovePopup));
        EXPECT_TRUE(has_pack(s.games[1])) << "the pack is still there";

        s.click(s.preset_combo());
        ASSERT_NE(top_popup(), nullptr) << "the preset list did not open";
        s.key(cancel);
        EXPECT_EQ(top_popup(), nullptr) << "the preset list is still open";
        EXPECT_EQ(s.presets.current, -1);
    }
    EXPECT_EQ(shared_settings_load(s.tmp / "config/", s.presets.game_dir), settings_before);
    EXPECT_TRUE(s.home.running);
}

TEST_F(Popups, ImportPopupNamesTheGameAndWarnsBeforeReplacingAPack) {
    open(1, kTextureImportPopup);
    std::string text = drawn_text(s);
    EXPECT_NE(text.find("Texturpaket importieren"), std::string::npos) << text;  // the title bar
    EXPECT_NE(text.find("Texturpaket für Kalvaro 2 wählen:"), std::string::npos) << text;
    EXPECT_NE(text.find("ZIP-Datei oder Ordner (z. B. ein DuckStation-Paket für SLES-05826)."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Das vorhandene Texturpaket wird ersetzt. Eigene Dumps bleiben."), std::string::npos);
    EXPECT_TRUE(window_has_colour(top_popup(), kYellow)) << "the notice is amber";
    s.key(ImGuiKey_Escape);

    // Without an own pack there is nothing to replace.
    std::string error;
    ASSERT_TRUE(texture_pack_remove(s.games[0].dir, s.games[0].game->serial, error)) << error;
    texture_refresh(s.tex, s.games);
    open(0, kTextureImportPopup);
    text = drawn_text(s);
    EXPECT_NE(text.find("Texturpaket für Kalvaro wählen:"), std::string::npos) << text;
    EXPECT_NE(text.find("SLES-04417"), std::string::npos);
    EXPECT_EQ(text.find("wird ersetzt"), std::string::npos);
    EXPECT_FALSE(window_has_colour(top_popup(), kYellow));
}

TEST_F(Popups, EntfernenRemovesThePackOfTheGameThePopupIsFor) {
    for (const int game : {1, 0}) {
        SCOPED_TRACE(game);
        const int other = 1 - game;
        ASSERT_TRUE(has_pack(s.games[static_cast<std::size_t>(game)]));
        open(game, kTextureRemovePopup);
        const std::string text = drawn_text(s);
        EXPECT_NE(text.find(std::string("Texturpaket von ") + kGames[static_cast<std::size_t>(game)].title +
                            " entfernen? Eigene Dumps bleiben."),
                  std::string::npos)
            << text;
        ImGuiWindow* popup = top_popup();
        ASSERT_NE(popup, nullptr);
        const ImVec2 entfernen = first_button(popup);
        ASSERT_LT(entfernen.x, 1e9f);
        s.click(ImVec2(entfernen.x + 10, entfernen.y + 10));
        EXPECT_FALSE(popup_open(kTextureRemovePopup));
        // The removal runs on the panel's worker; the frames go on meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s.tex.busy.load() && std::chrono::steady_clock::now() < until) s.frame();
        ASSERT_FALSE(s.tex.busy.load()) << "the removal did not end";
        EXPECT_FALSE(has_pack(s.games[static_cast<std::size_t>(game)]));
        EXPECT_EQ(has_pack(s.games[static_cast<std::size_t>(other)]), game == 1) << "the other game's pack stays";
        EXPECT_EQ(message(s.tex), std::string("Texturpaket von ") + kGames[static_cast<std::size_t>(game)].title +
                                      " entfernt. Wirkt beim nächsten Start.");
        EXPECT_FALSE(s.tex.has_pack[static_cast<std::size_t>(game)]);
    }
}

TEST_F(Popups, ACancelledDialogClearsAStaleErrorAndASuccessReplacesIt) {
    const auto dialog = [&](const char* const* list) {
        {
            std::lock_guard<std::mutex> lock(s.tex.mutex);
            s.tex.dialog_game = 0;
        }
        on_texture_pick(&s.tex, list, 0);
        s.frames(2);
    };
    SDL_SetError("kein Dialog");
    dialog(nullptr);
    EXPECT_EQ(message(s.tex), "Auswahl fehlgeschlagen: kein Dialog");
    EXPECT_NE(drawn_text(s).find("Auswahl fehlgeschlagen"), std::string::npos);

    const char* cancelled[] = {nullptr};
    dialog(cancelled);
    EXPECT_EQ(message(s.tex), "");
    EXPECT_EQ(drawn_text(s).find("Auswahl fehlgeschlagen"), std::string::npos) << "the stale error still shows";

    // A failure, then a successful import: its message takes the line.
    SDL_SetError("kein Dialog");
    dialog(nullptr);
    test::write_file(s.tmp / "pack/replacements/b.png", "B");
    const std::string path = s.tmp / "pack";
    const char* picked[] = {path.c_str(), nullptr};
    dialog(picked);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.tex.busy.load() && std::chrono::steady_clock::now() < until) {
        s.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    s.frame();
    EXPECT_EQ(message(s.tex), "Texturpaket für Kalvaro übernommen (1 Bilder). Wirkt beim nächsten Start.");
    const std::string text = drawn_text(s);
    EXPECT_NE(text.find("übernommen (1 Bilder)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Auswahl fehlgeschlagen"), std::string::npos);
}

}  // namespace
}  // namespace kvr
