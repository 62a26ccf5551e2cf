// The disc page in the real launcher window under Xvfb, driven by keys alone
// (the navigation a gamepad drives too), on a system without any file-dialog
// program: no zenity on PATH, no desktop portal on the session bus. Both demo
// discs go in through the launcher's own browser: the first one after the
// system dialog failed, the second through "Im Launcher durchsuchen...".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "wizard/demo_copy.h"

namespace kvr {
namespace {

using test::ChildProcess;

constexpr int kWaitMs = 120'000;
const std::string kX11Tool = std::string(KVR_SOURCE_DIR) + "/tests/launcher/x11_window.py";

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// Waits until the launcher has logged `line` `n` times (or it ended, or the time is up).
bool wait_count(ChildProcess& p, const std::string& line, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (count(p.err(), line) < n) {
        if (!p.running() || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class WizardBrowserWindow : public testing::Test {
protected:
    test::TempDir tmp;
    std::string root = tmp / "KVR";
    std::string home = tmp / "home";
    std::string discs = home + "/Discs/PS1";

    // An X server of the test's own: a window search must find this
    // launcher's window and no other test's. Xvfb picks a free display and
    // reports its number.
    ChildProcess xvfb;
    std::string display;

    void SetUp() override {
        if (test::run_process({"xdotool", "version"}).exit_code < 0 ||
            test::run_process({"Xvfb", "-help"}).exit_code < 0)
            GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap.sh installs them)";
        ASSERT_TRUE(xvfb.start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}))
            << xvfb.err();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!contains(xvfb.out(), "\n") && xvfb.running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display = ":" + xvfb.out().substr(0, xvfb.out().find('\n'));
        ASSERT_GT(display.size(), 1u) << xvfb.err();
        if (!test::make_demo_discs(discs)) GTEST_SKIP() << "python3 cannot make the demo discs here";
        test::copy_demo_project(root);
        // A PATH with nothing but Python: no zenity, no other dialog program.
        std::error_code ec;
        std::filesystem::create_directories(fs_path(tmp / "bin"), ec);
        std::filesystem::create_symlink("/usr/bin/python3", fs_path(tmp / "bin/python3"), ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    void TearDown() override { xvfb.terminate(5'000); }

    test::ProcessResult x_tool(const std::vector<std::string>& args) const {
        return test::run_process(args, {{"DISPLAY", display}});
    }

    void keys(const std::string& window, const std::vector<std::string>& names) const {
        // To the focused window: events sent to a window directly are marked
        // as synthetic, and SDL ignores those.
        x_tool({"xdotool", "windowfocus", window});
        std::vector<std::string> args{"xdotool", "key", "--delay", "60"};
        args.insert(args.end(), names.begin(), names.end());
        const auto r = x_tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
};

TEST_F(WizardBrowserWindow, BothDemoDiscsGoInThroughTheBuiltInBrowserWithKeysAlone) {
    ChildProcess p;
    ASSERT_TRUE(p.start({KVR_LAUNCHER_EXE, "--project-root", root, "--setup-page", "2"},
                        {{"DISPLAY", display},
                         {"PATH", tmp / "bin"},
                         {"HOME", home},
                         {"XDG_CONFIG_HOME", home + "/.config"},
                         // a session bus that is not there: no portal
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tmp / "kein-bus"}}))
        << p.err();
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Assistent: Seite Discs", kWaitMs)) << p.err();
    std::string window;
    for (int i = 0; i < 600 && window.empty(); ++i) {
        window = x_tool({"xdotool", "search", "--name", "^Kalvaro Collection$"}).out;
        window = window.substr(0, window.find('\n'));
        if (window.empty()) {
            ASSERT_TRUE(p.running()) << p.err();
        }
    }
    ASSERT_FALSE(window.empty()) << "launcher window not found";

    // The first key shows the cursor; up to the first box's "Datei wählen...".
    // The system dialog cannot open, so the browser stands in, at home.
    keys(window, {"Down", "Up", "Up", "Return"});
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Dateiauswahl: Ordner " + home + "\n", kWaitMs)) << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Dateidialog: ")) << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Dateiauswahl: Disc-Abbild für Kalvaro wählen\n")) << p.err();
    keys(window, {"Return"});  // "Discs/"
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Dateiauswahl: Ordner " + home + "/Discs\n", kWaitMs)) << p.err();
    keys(window, {"Return"});  // "PS1/"
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Dateiauswahl: Ordner " + discs + "\n", kWaitMs)) << p.err();
    keys(window, {"Down", "Return"});  // kvr1996.chd, kvr1996.cue
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Assistent: Disc kvr1996: Kalvaro (SLES-04417) erkannt", kWaitMs))
        << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Dateiauswahl: gewählt " + discs + "/kvr1996.cue\n")) << p.err();

    // Back at the first box's "Datei wählen...": down to the second box and
    // right to "Im Launcher durchsuchen...", which opens where the first disc lies.
    keys(window, {"Down", "Right", "Return"});
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Dateiauswahl: Disc-Abbild für Kalvaro 2 wählen\n", kWaitMs))
        << p.err();
    ASSERT_TRUE(wait_count(p, "kvr-collection: Dateiauswahl: Ordner " + discs + "\n", 2)) << p.err();
    keys(window, {"Down", "Down", "Down", "Return"});  // .chd, .cue, .iso, kvr2000.cue
    ASSERT_TRUE(p.wait_for_err("kvr-collection: Assistent: Disc kvr2000: Kalvaro 2 (SLES-05826) erkannt", kWaitMs))
        << p.err();
    EXPECT_TRUE(contains(p.err(), "kvr-collection: Dateiauswahl: gewählt " + discs + "/kvr2000.cue\n")) << p.err();
    EXPECT_EQ(count(p.err(), "kvr-collection: Dateidialog: "), 1u) << "the browser needs no dialog";

    // The page as the X server shows it: both boxes with their green verdict.
    const std::string png = tmp / "discs.png";
    x_tool({"python3", kX11Tool, "grab", window, png});
    EXPECT_TRUE(test::read_png(png).ok);
    EXPECT_EQ(p.terminate(kWaitMs), 0) << p.err();
}

}  // namespace
}  // namespace kvr
