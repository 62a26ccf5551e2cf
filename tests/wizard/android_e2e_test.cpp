// The Android wizard against the reference project, with real processes all
// the way: from the tools page through the licence, the downloads and the
// build to an APK that the project's ZIP reader reads back, then the device
// search and the installation through the stand-in adb (no phone can be
// attached here). Every frame is drawn by the real pages in a headless ImGui
// context; the test presses a button by calling the operation behind it,
// after checking that the page shows the button and enables it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/os.h"
#include "platform/paths.h"
#include "support/headless_ui.h"
#include "wizard/android_harness.h"
#include "wizard/android_page_rules.h"
#include "wizard/android_reference.h"

namespace kvr {
namespace {

using namespace android_flow;
using test::DrawnPage;

class AndroidWizardEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (kIsWindows) GTEST_SKIP() << "the reference project's scripts need python3 on PATH";
        ASSERT_TRUE(project.prepare());
        project.apply_env("EMU01 device model:Testhandy;EMU02 unauthorized transport_id:2");
    }

    // Frames, each drawn, until `done` holds; the last frame's page.
    DrawnPage frames_until(const std::function<bool()>& done) {
        DrawnPage page;
        const Uint64 end = SDL_GetTicks() + test::kHangGuardMs;
        do {
            ui.frame([&] { page = test::draw_logged(w); });
            if (SDL_GetTicks() > end) {
                ADD_FAILURE() << "hang guard ran out; the page showed:\n" << page.text;
                break;
            }
            SDL_Delay(5);
        } while (!done());
        ui.frame([&] { page = test::draw_logged(w); });
        return page;
    }

    bool tools_idle() const { return !w.check_proc && !w.license_proc && !w.fetch_proc; }

    test::ReferenceProject project;
    test::HeadlessImGui ui;
    AndroidWizard w;
};

TEST_F(AndroidWizardEndToEnd, FromTheToolsPageToAnInstalledApk) {
    android_open(w, WizardContext{project.root, project.root + "/kvr-collection", nullptr, 1.0f});
    ASSERT_TRUE(w.active);
    ASSERT_EQ(w.games.size(), 2u);
    EXPECT_TRUE(w.games[0].has_disc && w.games[1].has_disc);

    // Tools: the licence text is shown, nothing is fetched before the click.
    DrawnPage page = frames_until([&] { return w.check_done && tools_idle(); });
    EXPECT_EQ(w.check_exit, 2);
    EXPECT_TRUE(page.shows("Android-SDK-Lizenz (Google). Bitte lesen")) << page.text;
    EXPECT_TRUE(page.shows("Lizenz des Stand-in-Android-SDK")) << page.text;
    EXPECT_TRUE(page.shows("Lizenz annehmen und herunterladen (0 MB)")) << page.text;
    EXPECT_FALSE(std::filesystem::exists(fs_path(project.root + "/.tools/android")));
    ASSERT_TRUE(download_offered(w) && download_enabled(w));
    EXPECT_FALSE(tools_next_enabled(w));
    start_downloads(w);

    page = frames_until([&] { return w.check_done && tools_idle() && w.fetch_queue.empty(); });
    ASSERT_EQ(w.check_exit, 0) << page.text;
    EXPECT_EQ(w.fetch_error, "");
    EXPECT_TRUE(w.sdk_private);
    EXPECT_EQ(w.sdk_path, project.root + "/.tools/android");
    EXPECT_FALSE(page.shows("Fehlt:"));
    EXPECT_FALSE(page.shows("Android-SDK gefunden")) << "the project's own SDK is not announced";
    ASSERT_TRUE(page.shows("Weiter") && tools_next_enabled(w));
    android_goto(w, AndroidStep::Build);

    // Build: both games, each bar to "Fertig", then the phone page.
    page = frames_until([] { return true; });
    ASSERT_TRUE(page.shows("Bauen") && any_disc(w)) << page.text;
    EXPECT_FALSE(page.shows("Disc fehlt"));
    start_build(w);
    page = frames_until([&] { return w.build_finished; });
    ASSERT_EQ(w.build_exit, 0) << w.build_error;
    EXPECT_EQ(w.step, AndroidStep::Phone);
    EXPECT_EQ(w.apk_path, project.apk());
    for (const auto& g : w.games) EXPECT_EQ(g.phase, "done") << g.id;
    EXPECT_NE(std::find(w.log.begin(), w.log.end(), "== kvr2000: android"), w.log.end());
    EXPECT_TRUE(page.shows("APK fertig: " + project.apk())) << page.text;

    const std::vector<std::string> entries = project.apk_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "AndroidManifest.xml");
    for (const char* name : {"lib/arm64-v8a/libKalvaro.so", "lib/arm64-v8a/libKalvaro_2.so",
                             "assets/games/kvr1996/game.json", "assets/games/kvr2000/graphics_presets.toml"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;

    // Phone: the devices of the stand-in adb, then the installation.
    ASSERT_TRUE(page.shows("Geräte suchen") && device_search_enabled(w));
    start_devices(w);
    page = frames_until([&] { return w.devices_done; });
    EXPECT_EQ(w.devices_error, "");
    ASSERT_EQ(w.device_events.size(), 2u);
    EXPECT_TRUE(page.shows("Gerät EMU01"));
    EXPECT_TRUE(page.shows("Gerät EMU02"));
    EXPECT_TRUE(page.shows("USB-Debugging zulassen")) << page.text;
    ASSERT_TRUE(page.shows("Installieren"));
    start_install(w, w.device_events[0].serial);
    page = frames_until([&] { return !w.install_proc; });
    EXPECT_TRUE(w.install_ok) << w.install_message;
    EXPECT_TRUE(page.shows("Installiert. Die App heißt „KVR Collection“.")) << page.text;
    const std::string calls = test::read_file(project.adb_log());
    EXPECT_NE(calls.find("[\"-s\", \"EMU01\", \"install\", \"-r\", \"" + project.apk() + "\"]"), std::string::npos)
        << calls;
    EXPECT_NE(calls.find("AndroidManifest.xml"), std::string::npos);

    android_shutdown(w);
    EXPECT_FALSE(android_busy(w));
}

TEST_F(AndroidWizardEndToEnd, DiscThatNoLongerMatchesOffersTheRetry) {
    // The first game's disc.cfg now names an image that is no known dump.
    test::write_file(project.root + "/play/games/kvr1996/disc.cfg", project.discs + "/unknown.iso\n");
    test::write_file(project.root + "/play/games/kvr2000/disc.cfg", project.root + "/weg.iso\n");
    android_open(w, WizardContext{project.root, project.root + "/kvr-collection", nullptr, 1.0f});
    ASSERT_TRUE(w.active);
    frames_until([&] { return w.check_done && tools_idle(); });
    start_downloads(w);
    frames_until([&] { return w.check_done && tools_idle() && w.fetch_queue.empty(); });
    ASSERT_EQ(w.check_exit, 0);
    android_goto(w, AndroidStep::Build);
    DrawnPage page = frames_until([] { return true; });
    EXPECT_TRUE(page.shows("Disc fehlt (" + project.root + "/weg.iso), wird nicht gebaut")) << page.text;

    start_build(w);
    page = frames_until([&] { return w.build_finished; });
    EXPECT_EQ(w.build_exit, 3);
    EXPECT_TRUE(page.shows("Trotzdem versuchen")) << page.text;
    EXPECT_NE(std::find(w.log.begin(), w.log.end(), "== kvr2000: übersprungen (Disc fehlt: " + project.root +
                                                        "/weg.iso)"),
              w.log.end());
    retry_build_without_hash_check(w);
    page = frames_until([&] { return w.build_finished; });
    EXPECT_EQ(w.build_exit, 0) << w.build_error;
    EXPECT_EQ(w.games[0].phase, "done");
    EXPECT_EQ(w.games[1].phase, "") << "a game without its disc is not built";
    const std::vector<std::string> entries = project.apk_entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "lib/arm64-v8a/libKalvaro.so"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "lib/arm64-v8a/libKalvaro_2.so"), entries.end());
}

}  // namespace
}  // namespace kvr
