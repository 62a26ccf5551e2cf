// The wizard against a copy of the reference project with the real scripts,
// the way a new user goes: tool check, toolchain download, the demo discs
// (recognised, wrong game, unknown and "Trotzdem versuchen"), a build
// cancelled half way and resumed to "Fertig", and "Zu den Spielen", after
// which the launcher's rescan finds both games ready. Every frame is drawn
// in a headless ImGui context, as in the window. The build's duration comes
// from KVR_DEMO_BUILD_SECONDS; the test waits only on the wizard's state.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "collection/options.h"
#include "launcher/home_screen.h"
#include "launcher/preset_selector.h"
#include "launcher/texture_panel.h"
#include "launcher/wizard_host.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_logic.h"
#include "support/headless_ui.h"
#include "support/log_capture.h"
#include "wizard/demo_copy.h"
#include "wizard/scripted_project.h"
#include "setup/setup_files.h"
#include "wizard/wizard_actions.h"

namespace kvr {
namespace {

class WizardDemo : public testing::Test {
protected:
    test::TempDir tmp;
    std::string root = tmp / "KVR";
    std::string discs = tmp / "discs";
    std::string wine_dir;  // the project's folder on Z: under Wine
    test::HeadlessImGui imgui;
    Wizard w;

    void SetUp() override {
        if constexpr (kIsWindows) {
            if (!wine_python()) GTEST_SKIP() << "no host python3 reachable from Wine";
        }
        test::copy_demo_project(root);
        if (!make_discs()) GTEST_SKIP() << "python3 cannot make the demo discs here";
        set_env("KVR_DEMO_BUILD_SECONDS", "0");
    }
    void TearDown() override {
        std::error_code ec;
        if (!wine_dir.empty()) std::filesystem::remove_all(fs_path(wine_dir), ec);
    }

    // No Windows Python can be had here: under Wine the project's own
    // interpreter is wine_python.cpp, which runs the host's python3 as a Unix
    // process, with drive Z: paths turned into host paths (so the project
    // lives on Z:). Its C compiler is the cross compiler, so the games are
    // Windows programs.
    bool wine_python() {
#ifdef KVR_WINE_PYTHON
        wine_dir = "Z:/tmp/kvr-wizard-wine-" + std::to_string(std::random_device{}());
        root = wine_dir + "/KVR";
        discs = wine_dir + "/discs";
        std::error_code ec;
        std::filesystem::create_directories(fs_path(root + "/.tools/python"), ec);
        std::filesystem::copy_file(fs_path(KVR_WINE_PYTHON), fs_path(root + "/.tools/python/python.exe"), ec);
        set_env("CC", "x86_64-w64-mingw32-gcc");
        set_env("KVR_DEMO_EXE_SUFFIX", ".exe");
        return !ec && path_is_file("Z:/usr/bin/python3");
#else
        return false;
#endif
    }

    bool make_discs() {
        if constexpr (!kIsWindows) return test::make_demo_discs(discs);
        return test::run_process({root + "/.tools/python/python.exe",
                                  std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py", discs})
                   .exit_code == 0;
    }

    // The scripts get a copy of this process's environment.
    static void set_env(const char* name, const char* value) { SDL_setenv_unsafe(name, value, 1); }

    // Frames, drawn, until `done`; the deadline only catches a hang.
    template <typename Pred>
    bool frames_until(Pred done) {
        const Uint64 until = SDL_GetTicks() + 300'000;
        while (!done()) {
            if (SDL_GetTicks() > until) return false;
            imgui.frame([&] { wizard_draw(w, nullptr); });
            SDL_Delay(2);
        }
        return true;
    }

    // A path as the file dialog would hand it over.
    void pick(int target, const std::string& path) {
        deliver_pick(w, target, path);
        ASSERT_TRUE(frames_until([&] { return !pick_open(w); }));
    }
};

TEST_F(WizardDemo, FromAnUnpackedFolderToBothGamesReady) {
    test::LogCapture log;
    const WizardContext context{root, root + "/kvr-collection", nullptr, 1.0f};
    wizard_open_at_start(w, context, -1);
    ASSERT_EQ(w.step, WizardStep::Welcome);
    ASSERT_FALSE(w.python.empty());

    // Tools: the toolchain is missing until it is fetched.
    wizard_apply(w, {WizardAction::Next});
    ASSERT_TRUE(frames_until([&] { return w.tools_done; }));
    ASSERT_TRUE(toolchain_missing(w)) << w.tools_error;
    EXPECT_FALSE(tools_next_enabled(w));
    wizard_apply(w, {WizardAction::DownloadToolchain});
    ASSERT_TRUE(frames_until([&] { return !w.toolchain_fetch && w.tools_done && !w.tools_check; }));
    ASSERT_TRUE(w.fetch_error.empty()) << w.fetch_error;
    EXPECT_FALSE(toolchain_missing(w));
    ASSERT_TRUE(tools_next_enabled(w)) << w.tools_error << " exit " << w.tools_exit;
    wizard_apply(w, {WizardAction::Next});
    ASSERT_EQ(w.step, WizardStep::Discs);

    // Discs: recognised, the other game's image, an unknown one.
    pick(0, discs + "/kvr1996.cue");
    pick(1, discs + "/kvr1996.iso");
    ASSERT_TRUE(frames_until([&] { return !w.slots[0].check && !w.slots[1].check; }));
    EXPECT_EQ(w.slots[0].status, DiscStatus::Recognized);
    EXPECT_EQ(w.slots[1].status, DiscStatus::WrongGame);
    EXPECT_FALSE(build_enabled(w));
    pick(1, discs + "/unknown.iso");
    ASSERT_TRUE(frames_until([&] { return !w.slots[1].check; }));
    EXPECT_EQ(w.slots[1].status, DiscStatus::UnknownImage);
    EXPECT_FALSE(build_enabled(w));
    w.slots[1].accept = true;  // "Trotzdem versuchen"
    ASSERT_TRUE(frames_until([&] { return build_enabled(w); }));

    // A slow build, cancelled once the first game compiles (its compile
    // step then has some 40 s to go; the cancel is noticed within a frame).
    set_env("KVR_DEMO_BUILD_SECONDS", "120");
    wizard_apply(w, {WizardAction::Build});
    ASSERT_EQ(w.step, WizardStep::Build);
    ASSERT_TRUE(frames_until([&] { return w.progress[0].phase == "build" || w.build_finished; }));
    ASSERT_FALSE(w.build_finished) << w.build_error;
    wizard_apply(w, {WizardAction::CancelBuild});
    ASSERT_TRUE(frames_until([&] { return w.build_finished; }));
    EXPECT_TRUE(w.build_cancelled);
    EXPECT_NE(w.build_exit, 0);
    EXPECT_EQ(w.step, WizardStep::Build);

    // "Erneut versuchen" goes on where it stopped, at full speed.
    set_env("KVR_DEMO_BUILD_SECONDS", "0");
    wizard_apply(w, {WizardAction::RetryBuild});
    ASSERT_TRUE(frames_until([&] { return w.build_finished; }));
    ASSERT_EQ(w.build_exit, 0) << w.build_error;
    EXPECT_EQ(w.step, WizardStep::Done);
    EXPECT_EQ(w.progress[0].phase, "done");
    EXPECT_EQ(w.progress[1].phase, "done");
    // The steps finished before the cancel are taken from the stopped run.
    bool reused = false;
    for (const std::string& line : w.log)
        reused = reused || line.find("kvr1996: generate aus dem letzten Lauf") != std::string::npos;
    EXPECT_TRUE(reused) << test::read_file(root + "/play/setup.log");
    // The unknown image was built only because the check was skipped.
    // (Under Wine the script writes the host's form of the path.)
    const std::string cfg = read_disc_cfg(root + "/play/games/kvr2000");
    EXPECT_EQ(cfg.substr(cfg.size() < 18 ? 0 : cfg.size() - 18), "/discs/unknown.iso") << cfg;

    // "Zu den Spielen", and the launcher's side of closing.
    EXPECT_TRUE(wizard_apply(w, {WizardAction::ToGames}));
    EXPECT_FALSE(w.active);
    Options options;
    LauncherFolders folders;
    folders.base = tmp / "bin/";
    folders.games_root = tmp / "nothing";
    folders.project = root;
    folders.config = root + "/play/config/";
    std::vector<GameEntry> games;
    HomeState home;
    TextureImport tex;
    PresetState presets;
    wizard_close(w, games, folders, options, home, tex, presets);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_TRUE(games[0].built());
    EXPECT_TRUE(games[1].built());
    EXPECT_EQ(home.selected, 0);
    EXPECT_EQ(home_card_status(games[0]), "1996 · SLES-04417 · bereit");
    EXPECT_EQ(home_card_status(games[1]), "2000 · SLES-05826 · bereit");
    EXPECT_FALSE(presets.presets.empty());
}

}  // namespace
}  // namespace kvr
