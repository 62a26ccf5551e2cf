// The "Grafik" selector: loading the presets of the first built game, showing
// which preset the shared settings satisfy, and picking one, on real folders;
// plus its drawing in a headless ImGui context, driven by the keyboard.
#include <gtest/gtest.h>

#include <SDL3/SDL_log.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "launcher/preset_selector.h"
#include "mods/shared_settings.h"
#include "support/headless_ui.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

using kvr::test::LogCapture;

// "hoch" and "auch_hoch" set the same values.
const std::string kPresetFile =
    "order = [\"hoch\", \"niedrig\", \"auch_hoch\"]\n"
    "[hoch]\nlabel = \"Hoch\"\nscale = \"4\"\nvsync = true\n"
    "[niedrig]\nlabel = \"Niedrig\"\nscale = \"1\"\n"
    "[auch_hoch]\nlabel = \"Auch hoch\"\nvsync = true\nscale = \"4\"\n";

const std::string kGameSettings =
    "settings_format = 3\n[video]\nscale = \"2\"\nfullscreen = true\n[paths]\nsaves = \"s\"\n";

class PresetSelector : public ::testing::Test {
protected:
    std::string config() const { return t_ / "play/config/"; }
    std::string dir(std::size_t i) const { return t_ / ("play/games/" + std::string(kGames[i].id) + "/"); }

    // Game entries as the scan makes them; `built` says which have an exe.
    std::vector<GameEntry> games(bool first_built, bool second_built) const {
        std::vector<GameEntry> out;
        for (std::size_t i = 0; i < kGames.size(); ++i) {
            GameEntry e;
            e.game = &kGames[i];
            e.dir = dir(i);
            if (i == 0 ? first_built : second_built) e.exe = e.dir + kGames[i].slug;
            out.push_back(e);
        }
        return out;
    }

    test::TempDir t_;
};

TEST_F(PresetSelector, LoadsThePresetsOfTheFirstBuiltGame) {
    test::write_file(dir(1) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(false, true));
    EXPECT_EQ(s.game_dir, dir(1));
    ASSERT_EQ(s.presets.size(), 3u);
    EXPECT_EQ(s.presets[0].label, "Hoch");
    EXPECT_EQ(s.presets[2].id, "auch_hoch");
    EXPECT_EQ(s.current, -1);

    // When both are built, the first one's folder counts even without a file.
    PresetState both;
    presets_load(both, games(true, true));
    EXPECT_EQ(both.game_dir, dir(0));
    EXPECT_TRUE(both.presets.empty());
}

TEST_F(PresetSelector, LoadWithoutBuiltGameOrFileKeepsTheState) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(true, false));
    ASSERT_EQ(s.presets.size(), 3u);
    s.current = 1;

    presets_load(s, games(false, false));
    EXPECT_EQ(s.game_dir, dir(0));
    EXPECT_EQ(s.presets.size(), 3u);
    EXPECT_EQ(s.current, 1);

    // After a rebuild the second game comes first; its file is missing, so
    // the folder follows but the list stays.
    presets_load(s, games(false, true));
    EXPECT_EQ(s.game_dir, dir(1));
    EXPECT_EQ(s.presets.size(), 3u);

    // A folder in the file's place is as unreadable as a missing file.
    fs::create_directories(dir(1) + "graphics_presets.toml");
    {
        LogCapture log;
        presets_load(s, games(false, true));
        EXPECT_EQ(s.presets.size(), 3u);
        EXPECT_TRUE(log.lines().empty());
    }
    fs::remove(dir(1) + "graphics_presets.toml");

    // Its file appears: the list is replaced.
    test::write_file(dir(1) + "graphics_presets.toml", "order = [\"n\"]\n[n]\nlabel = \"N\"\nx = true\n");
    presets_load(s, games(false, true));
    ASSERT_EQ(s.presets.size(), 1u);
    EXPECT_EQ(s.presets[0].id, "n");
}

TEST_F(PresetSelector, BrokenFileEmptiesTheListAndIsLogged) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(true, true));
    ASSERT_FALSE(s.presets.empty());

    test::write_file(dir(0) + "graphics_presets.toml", "order = [\"a\"]\n[a]\nlabel = \"A\"\nscale = 4\n");
    LogCapture log;
    presets_load(s, games(true, true));
    EXPECT_TRUE(s.presets.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "kvr-collection: graphics_presets.toml: [a] scale ist weder Zeichenkette noch true/false");
}

TEST_F(PresetSelector, PickRewritesSharedSettingsAndRefreshShowsTheMatch) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    test::write_file(dir(0) + "settings.toml", kGameSettings);
    PresetState s;
    presets_load(s, games(true, true));

    // No shared file yet: the game's own shared part matches nothing.
    presets_refresh(s, config());
    EXPECT_EQ(s.current, -1);
    EXPECT_EQ(presets_preview(s), "Eigene");

    {
        LogCapture log;
        ASSERT_TRUE(presets_pick(s, config(), 1));
        EXPECT_EQ(s.current, 1);
        EXPECT_EQ(presets_preview(s), "Niedrig");
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "kvr-collection: Grafik-Preset niedrig");
    }
    EXPECT_EQ(test::read_file(config() + "settings.toml"),
              "settings_format = 3\n\n[video]\nscale = \"1\"\nfullscreen = true\n");
    EXPECT_EQ(test::read_file(dir(0) + "settings.toml"), kGameSettings);  // games get it at their next start
    s.current = -1;
    presets_refresh(s, config());
    EXPECT_EQ(s.current, 1);

    // Of two identical presets, the earlier one is what the settings show.
    ASSERT_TRUE(presets_pick(s, config(), 2));
    EXPECT_EQ(presets_preview(s), "Auch hoch");
    presets_refresh(s, config());
    EXPECT_EQ(s.current, 0);
    EXPECT_EQ(presets_preview(s), "Hoch");

    // Settings changed by hand so that nothing fits any more.
    test::write_file(config() + "settings.toml", "[video]\nscale = \"3\"\n");
    presets_refresh(s, config());
    EXPECT_EQ(presets_preview(s), "Eigene");
    s.current = 7;  // a stale index shows as no match
    EXPECT_EQ(presets_preview(s), "Eigene");
}

TEST_F(PresetSelector, PresetChangedInsideAGameShowsAfterTheRun) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(true, false));
    ASSERT_TRUE(presets_pick(s, config(), 1));

    // The run: apply, the game switches to high settings itself, collect, refresh.
    shared_settings_apply(config(), dir(0));
    test::write_file(dir(0) + "settings.toml", "[video]\nscale = \"4\"\nvsync = true\n");
    shared_settings_collect(config(), dir(0));
    presets_refresh(s, config());
    EXPECT_EQ(s.current, 0);
}

TEST_F(PresetSelector, FailedPickChangesNothing) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(true, false));
    s.current = 0;

    test::write_file(t_ / "file", "x");
    LogCapture log;
    EXPECT_FALSE(presets_pick(s, t_ / "file/config/", 1));
    EXPECT_FALSE(presets_pick(s, config(), 3));
    EXPECT_FALSE(presets_pick(s, config(), -1));
    EXPECT_EQ(s.current, 0);
    // Only the write that failed is logged (with its reason), no preset.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("settings.toml nicht geschrieben: "), std::string::npos) << log.lines()[0];
    EXPECT_FALSE(fs::exists(config() + "settings.toml"));
}

// ---------------------------------------------------------------------------
// Drawing

// Keyboard navigation with the cursor shown from the start, as after a key press.
class KeyboardImGui : public test::HeadlessImGui {
public:
    KeyboardImGui() : HeadlessImGui({.keyboard_nav = true, .nav_cursor_always = true, .default_font = false}) {}

    template <typename Body>
    void press(ImGuiKey key, Body body) {
        ImGui::GetIO().AddKeyEvent(key, true);
        frame(body);
        ImGui::GetIO().AddKeyEvent(key, false);
        frame(body);
        frame(body);
    }
};

TEST_F(PresetSelector, DrawsInEveryStateAndPicksThroughTheCombo) {
    test::write_file(dir(0) + "graphics_presets.toml", kPresetFile);
    PresetState s;
    presets_load(s, games(true, false));
    presets_refresh(s, config());
    ASSERT_EQ(s.current, -1);

    KeyboardImGui ui;
    PresetState empty;
    ui.frame([&] { presets_draw(empty, config(), 1.0f); });
    s.current = 99;  // a stale index must not be read
    ui.frame([&] { presets_draw(s, config(), 1.5f); });
    s.current = -1;

    // Focus the combo, open it, go down to the second preset and take it.
    auto row = [&] { presets_draw(s, config(), 1.0f); };
    ui.frame([&] {
        ImGui::SetKeyboardFocusHere();
        row();
    });
    ui.frame(row);
    ui.press(ImGuiKey_Space, row);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    ui.press(ImGuiKey_DownArrow, row);
    {
        LogCapture log;
        ui.press(ImGuiKey_Space, row);
        EXPECT_EQ(s.current, 1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "kvr-collection: Grafik-Preset niedrig");
    }
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    EXPECT_NE(test::read_file(config() + "settings.toml").find("scale = \"1\""), std::string::npos);
}

}  // namespace
}  // namespace kvr
