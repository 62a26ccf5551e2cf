// The platform's file dialogs as SDL 3.2 delivers them, each path for real:
// no dialog driver (the callback runs at once inside the Show call, with no
// list), zenity (the callback runs on a thread of SDL's, a cancel delivers
// one empty entry, and zenity ignores SIGTERM, so the shutdown has to end
// it), and the desktop portal (the callback runs on the main thread inside
// SDL_PollEvent). zenity and the portal are stand-ins (fake_zenity.sh,
// fake_portal.py on a private session bus): no desktop runs here.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>

#include "support/display.h"
#include "support/run_process.h"
#include "support/disc_fixtures.h"
#include "support/temp_dir.h"
#include "wizard/wizard_actions.h"
#include "wizard/wizard_flow.h"

namespace kvr {
namespace {

constexpr Uint64 kWaitMs = 60'000;

template <typename Pred>
bool wait_until(Pred done, bool pump_events = false) {
    const Uint64 until = SDL_GetTicks() + kWaitMs;
    while (!done()) {
        if (SDL_GetTicks() > until) return false;
        if (pump_events) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
        }
        SDL_Delay(5);
    }
    return true;
}

bool ready(Wizard& w) {
    std::lock_guard<std::mutex> lock(w.pick_mutex);
    return w.pick_ready;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// SDL keeps the hint and its dialog driver state until SDL_Quit.
class WizardDialog : public testing::Test {
protected:
    void TearDown() override { SDL_Quit(); }
};

TEST_F(WizardDialog, NoDriverFailsAtOnceAndOpensTheBuiltInBrowser) {
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    test::TempDir t;
    const std::string disc = t / "game.chd";
    test::write_file(disc, test::chd_v5_image());
    Wizard w;
    open_pick_dialog(w, 1);
    // Already called back, inside the call: closed, and the browser stands in.
    EXPECT_FALSE(pick_open(w));
    wizard_update(w);
    EXPECT_TRUE(w.browser.open);
    EXPECT_EQ(w.browser_target, 1);
    wizard_apply(w, {WizardAction::BrowserDone, 1, disc});
    wizard_update(w);
    EXPECT_EQ(w.slots[1].path, disc);
    EXPECT_EQ(w.slots[1].status, DiscStatus::Deferred);
    EXPECT_FALSE(w.browser.open);
}

class WizardZenity : public testing::Test {
protected:
    test::TempDir t;
    std::string bin = t / "bin";
    std::string state = t / "zenity";

    void SetUp() override {
        test::write_file(bin + "/zenity", test::read_file(std::string(KVR_SOURCE_DIR) + "/tests/wizard/fake_zenity.sh"));
        test::make_executable(bin + "/zenity");
        test::write_file(state + "/mode", "pick\n");
        // SDL looks zenity up along PATH and hands it a copy of this process's environment.
        const char* path = SDL_getenv_unsafe("PATH");
        const std::string new_path = bin + ":" + (path ? path : "");
        SDL_setenv_unsafe("PATH", new_path.c_str(), 1);
        SDL_setenv_unsafe("KVR_FAKE_ZENITY_DIR", state.c_str(), 1);
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");
    }

    void TearDown() override { SDL_Quit(); }

    pid_t zenity_pid() {
        if (!wait_until([&] { return !test::read_file(state + "/pid").empty(); })) return 0;
        return static_cast<pid_t>(std::stol(test::read_file(state + "/pid")));
    }
};

TEST_F(WizardZenity, APickArrivesFromSdlsThreadAndTheButtonsWaitMeanwhile) {
    const std::string disc = t / "Spiele/kvr2000.chd";
    test::write_file(disc, test::chd_v5_image());
    test::write_file(state + "/answer", disc + "\n");
    Wizard w;
    open_pick_dialog(w, 1);
    ASSERT_NE(zenity_pid(), 0);
    EXPECT_TRUE(pick_open(w));  // "Datei wählen..." and the others are disabled now
    const std::string args = test::read_file(state + "/args");
    EXPECT_NE(args.find("--file-filter=Disc-Image | *.cue *.iso *.chd *.CUE *.ISO *.CHD"), std::string::npos) << args;
    wizard_update(w);
    EXPECT_EQ(w.slots[1].status, DiscStatus::None);
    test::write_file(state + "/go", "");
    ASSERT_TRUE(wait_until([&] { return ready(w); }));
    wizard_update(w);
    EXPECT_EQ(w.slots[1].path, disc);
    EXPECT_EQ(w.slots[1].status, DiscStatus::Deferred);
    EXPECT_FALSE(pick_open(w));
}

TEST_F(WizardZenity, CancelKeepsTheDiscChosenBefore) {
    test::TempDir d;
    const std::string disc = d / "a.chd";
    test::write_file(disc, test::chd_v5_image());
    test::write_file(state + "/mode", "cancel\n");
    Wizard w;
    set_disc(w, 0, disc);
    open_pick_dialog(w, 0);
    ASSERT_TRUE(wait_until([&] { return !pick_open(w); }));
    wizard_update(w);
    EXPECT_EQ(w.slots[0].path, disc);
    EXPECT_EQ(w.slots[0].status, DiscStatus::Deferred);
    EXPECT_FALSE(w.browser.open) << "a cancel is no failure";
}

TEST_F(WizardZenity, ShutdownEndsADialogThatIgnoresSigterm) {
    test::write_file(state + "/mode", "hang\n");
    Wizard w;
    open_pick_dialog(w, kPickMigration);
    const pid_t pid = zenity_pid();
    ASSERT_NE(pid, 0);
    EXPECT_NE(test::read_file(state + "/args").find("--directory"), std::string::npos);
    kill(pid, SIGTERM);  // what a session's end would try first: ignored
    SDL_Delay(100);
    ASSERT_TRUE(alive(pid));
    wizard_shutdown(w);
    // Ended, and its callback came back before the wizard went away.
    EXPECT_FALSE(pick_open(w));
    EXPECT_TRUE(wait_until([&] { return !alive(pid); }));
}

TEST(WizardPortal, APickArrivesInsidePollEventOnTheMainThread) {
    REQUIRE_DISPLAY();
    if (test::run_process({"/usr/bin/python3", "-c", "import dbus, gi"}).exit_code != 0)
        GTEST_SKIP() << "needs python3-dbus and python3-gi for the portal stand-in";
    test::TempDir t;
    test::ChildProcess bus;
    ASSERT_TRUE(bus.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"})) << bus.err();
    ASSERT_TRUE(wait_until([&] { return bus.out().find('\n') != std::string::npos; })) << bus.err();
    const std::string address = bus.out().substr(0, bus.out().find('\n'));
    test::ChildProcess portal;
    ASSERT_TRUE(portal.start({"/usr/bin/python3", std::string(KVR_SOURCE_DIR) + "/tests/wizard/fake_portal.py",
                              t.path()},
                             {{"DBUS_SESSION_BUS_ADDRESS", address}}));
    ASSERT_TRUE(portal.wait_for_file(t / "ready", static_cast<int>(kWaitMs))) << portal.err();

    // SDL connects to the session bus when it starts, and hears the portal
    // while it pumps the video events.
    SDL_setenv_unsafe("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "portal");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    {
        const std::string disc = t / "kvr1996.chd";
        test::write_file(disc, test::chd_v5_image());
        Wizard w;
        open_pick_dialog(w, 0);
        EXPECT_TRUE(pick_open(w));
        test::write_file(t / "answer", disc);
        ASSERT_TRUE(wait_until([&] { return ready(w); }, true)) << portal.err();
        wizard_update(w);
        EXPECT_EQ(w.slots[0].path, disc);
        EXPECT_EQ(w.slots[0].status, DiscStatus::Deferred);

        // A cancel: nothing changes.
        open_pick_dialog(w, 0);
        test::write_file(t / "answer", "cancel");
        ASSERT_TRUE(wait_until([&] { return !pick_open(w); }, true)) << portal.err();
        wizard_update(w);
        EXPECT_EQ(w.slots[0].path, disc);
    }
    SDL_Quit();
}

}  // namespace
}  // namespace kvr
