// The real launcher window, each test on an X display of its own (Xvfb) so
// that the screen size and scale are the test's: the window's size at
// display scales 1, 1.5 and 2 and at its minimum size with every button of
// the action row inside the picture, a scrollbar on a display too small for
// the home screen, a failed start shown on the home screen, and the window's
// close button. The tests use xdotool (find the window, press keys) and
// x11_window.py beside this file (close request, copy of the window).
#include <gtest/gtest.h>

#include <stb_image.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "collection/game_catalogue.h"
#include "launcher/main_window.h"
#include "platform/paths.h"
#include "support/png_check.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::ChildProcess;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr int kTimeoutMs = 120'000;  // only catches hangs
const std::string kX11Tool = std::string(KVR_SOURCE_DIR) + "/tests/launcher/x11_window.py";

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

bool eventually(const std::function<bool()>& cond, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

bool have_tool(const std::vector<std::string>& probe) { return test::run_process(probe).exit_code >= 0; }

// A decoded picture, RGB(A) rows top first.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    explicit Image(const std::string& path) {
        int n = 0;
        if (unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 4)) {
            rgba.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            stbi_image_free(p);
        }
    }
    bool ok() const { return !rgba.empty(); }
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    bool is(int x, int y, unsigned r, unsigned g, unsigned b) const {
        const unsigned char* p = at(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
};

// The launcher's colours as they reach the screen.
bool button_pixel(const Image& im, int x, int y) {
    return im.is(x, y, 38, 89, 191) || im.is(x, y, 56, 115, 230) || im.is(x, y, 31, 71, 158);
}
int red_pixels(const Image& im) {  // the failure colour of the status line
    int n = 0;
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) n += im.is(x, y, 242, 102, 89);
    return n;
}

// The action row's buttons: the lowest band of rows that hold at least
// `count` button-coloured runs of at least `min_run` pixels each, and where
// that band lies.
struct ButtonRow {
    int top = -1, bottom = -1;  // rows of the band; -1 when there is none
    int left = 0, right = 0;    // first and last button pixel of the band's top row
    int buttons = 0;            // long runs in that row
};

std::vector<std::pair<int, int>> runs(const Image& im, int y, int min_run) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < im.w;) {
        if (!button_pixel(im, x, y)) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < im.w && button_pixel(im, x, y)) ++x;
        if (x - start >= min_run) out.emplace_back(start, x - 1);
    }
    return out;
}

ButtonRow action_row(const Image& im, int count, int min_run) {
    ButtonRow r;
    int y = im.h - 1;
    while (y >= 0 && static_cast<int>(runs(im, y, min_run).size()) < count) --y;
    if (y < 0) return r;
    r.bottom = y;
    // Up through the row: the text inside the buttons splits the runs, so a
    // row counts while it still holds enough button pixels.
    const auto enough = [&](int row) {
        int n = 0;
        for (int x = 0; x < im.w; ++x) n += button_pixel(im, x, row);
        return n >= count * min_run / 2;
    };
    while (y > 0 && enough(y - 1)) --y;
    r.top = y;
    const auto top = runs(im, r.top + 2, min_run);
    r.buttons = static_cast<int>(top.size());
    if (!top.empty()) {
        r.left = top.front().first;
        r.right = top.back().second;
    }
    return r;
}

// A project folder; `built` games get a small program (a shell script,
// executable unless said otherwise) and an own texture pack.
struct Project {
    test::TempDir tmp;
    std::string root = tmp / "project";
    explicit Project(std::initializer_list<int> built, bool executable = true) {
        test::write_file(root + "/tools/build_all.py", "# project marker\n");
        for (int i : built) {
            const CollectionGame& g = kGames[static_cast<size_t>(i)];
            test::write_file(exe(i), "#!/bin/sh\nexit 0\n");
            if (executable) test::make_executable(exe(i));
            test::write_file(dir(i) + "/mods/texture-packs/" + g.serial + "/replacements/a.png", "A");
        }
        test::write_file(dir(0) + "/graphics_presets.toml",
                         "order = [\"fast\"]\n\n[fast]\nlabel = \"Schnell\"\nrenderer = \"gl\"\n");
    }
    std::string dir(int i) const { return root + "/play/games/" + kGames[static_cast<size_t>(i)].id; }
    std::string exe(int i) const { return dir(i) + "/" + kGames[static_cast<size_t>(i)].slug + kExeSuffix; }
};

class OwnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool({"Xvfb", "-help"}) || !have_tool({"xdotool", "version"}) ||
            !have_tool({"python3", "--version"}))
            GTEST_SKIP() << "Xvfb, xdotool or python3 missing (scripts/bootstrap.sh installs them)";
    }
    void TearDown() override { stop_display(); }

    // Starts an X server with one screen of this size (Xvfb picks a free
    // display itself and reports its number).
    void start_display(int w, int h) {
        stop_display();
        xvfb_ = std::make_unique<ChildProcess>();
        const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        ASSERT_TRUE(xvfb_->start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"}))
            << xvfb_->err();
        ASSERT_TRUE(eventually([&] { return contains(xvfb_->out(), "\n") || !xvfb_->running(); }, kTimeoutMs));
        std::string n = xvfb_->out();
        n = n.substr(0, n.find('\n'));
        ASSERT_FALSE(n.empty()) << xvfb_->err();
        display_ = ":" + n;
    }
    void stop_display() {
        if (xvfb_ && !display_.empty()) xvfb_->terminate(5'000);
        xvfb_.reset();
        display_.clear();
    }

    Env env(const std::string& scale = "") const {
        Env e{{"DISPLAY", display_}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        if (!scale.empty()) e.emplace_back("SDL_VIDEO_X11_SCALING_FACTOR", scale);
        return e;
    }
    std::string x_tool(const std::vector<std::string>& args) const { return test::run_process(args, env()).out; }

    bool start_launcher(ChildProcess& c, const Project& p, std::vector<std::string> args,
                        const std::string& scale = "") const {
        args.insert(args.begin(), {KVR_LAUNCHER_EXE, "--project-root", p.root});
        return c.start(args, env(scale), p.tmp.path());
    }

    std::string launcher_window() const {
        std::string id;
        eventually(
            [&] {
                id = x_tool({"xdotool", "search", "--name", "^Kalvaro Collection$"});
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            },
            kTimeoutMs);
        return id;
    }

    // The launcher's screenshot of its home screen, once it decodes.
    Image shot(const Project& p, const std::string& scale, std::vector<std::string> extra, std::string* log = nullptr) {
        const std::string png = p.tmp / "shot.png";
        extra.insert(extra.end(), {"--shot", png});
        ChildProcess c;
        if (!start_launcher(c, p, extra, scale)) return Image("");
        EXPECT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kTimeoutMs)) << c.err();
        EXPECT_EQ(c.terminate(kTimeoutMs), 0);
        if (log) *log = c.err();
        return Image(png);
    }

    // The action row is wholly in the picture: "Spielen" and "Beenden" of 200 x
    // scale pixels and, the project folder being known, the wider "Spiel
    // hinzufügen / neu bauen...", their full height above the bottom edge.
    static void expect_buttons_inside(const Image& im, float scale) {
        const ButtonRow r = action_row(im, 2, static_cast<int>(180 * scale));
        ASSERT_GE(r.bottom, 0) << "no button row in the picture";
        EXPECT_EQ(r.buttons, 3);
        EXPECT_GE(r.bottom - r.top + 1, static_cast<int>(36 * scale)) << "a button is cut off";
        EXPECT_LT(r.bottom, im.h - 2) << "the row touches the bottom edge";
        EXPECT_GT(r.left, 0);
        EXPECT_LT(r.right, im.w - 1);
    }

    std::unique_ptr<ChildProcess> xvfb_;
    std::string display_;
};

TEST_F(OwnDisplay, TheWindowOpensAtTheDisplaysScaleWithTheWholeButtonRow) {
    struct Case {
        const char* scale;
        float factor;
        int w, h;
    };
    start_display(2400, 1600);
    for (const Case& c : {Case{"1", 1.0f, 960, 600}, Case{"1.5", 1.5f, 1440, 900}, Case{"2", 2.0f, 1920, 1200}}) {
        SCOPED_TRACE(c.scale);
        Project p({0, 1});
        std::string log;
        const Image im = shot(p, c.scale, {"--bogus"}, &log);
        ASSERT_TRUE(im.ok()) << log;
        EXPECT_EQ(im.w, c.w);
        EXPECT_EQ(im.h, c.h);
        expect_buttons_inside(im, c.factor);
        // The unknown option is logged, once.
        const std::string line = "kvr-collection: unbekannte Option --bogus\n";
        EXPECT_TRUE(contains(log, line)) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
}

TEST_F(OwnDisplay, AtItsMinimumSizeTheHomeScreenStillFits) {
    // A display of exactly the minimum size: the window opens that small.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const WindowSize min = minimum_window_size(scale, {});
        start_display(min.w, min.h);
        Project p({0, 1});
        const Image im = shot(p, scale == 1.0f ? "1" : "2", {});
        ASSERT_TRUE(im.ok());
        EXPECT_EQ(im.w, min.w);
        EXPECT_EQ(im.h, min.h);
        expect_buttons_inside(im, scale);
    }
}

TEST_F(OwnDisplay, ADisplayTooSmallForTheHomeScreenGetsAScrollbar) {
    start_display(640, 360);
    Project p({0, 1});
    const Image im = shot(p, "1", {});
    ASSERT_TRUE(im.ok());
    EXPECT_EQ(im.w, 640);
    EXPECT_EQ(im.h, 360);
    // ImGui's scrollbar grab (0.31 grey) along the right edge.
    int grab = 0;
    for (int y = 0; y < im.h; ++y)
        for (int x = im.w - 16; x < im.w; ++x) grab += im.is(x, y, 79, 79, 79);
    EXPECT_GT(grab, 200) << "no visible scrollbar";
}

TEST_F(OwnDisplay, AGameThatCannotStartIsReportedOnTheHomeScreen) {
    start_display(1280, 800);
    Project p({0}, /*executable=*/false);
    const std::string plain = p.tmp / "plain.png";
    ChildProcess c;
    ASSERT_TRUE(start_launcher(c, p, {"--shot", plain})) << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot " + plain + " ok", kTimeoutMs)) << c.err();
    const std::string w = launcher_window();
    ASSERT_FALSE(w.empty()) << "launcher window not found";
    ASSERT_EQ(red_pixels(Image(plain)), 0) << "the plain home screen shows no failure";

    // Keyboard only: show the navigation cursor, up onto the selected card, Return.
    x_tool({"xdotool", "windowfocus", w});
    x_tool({"xdotool", "key", "Down", "Up", "Return"});
    ASSERT_TRUE(c.wait_for_err("kvr-collection: Start von " + p.exe(0) + " fehlgeschlagen: ", kTimeoutMs)) << c.err();
    EXPECT_TRUE(c.running()) << "a failed start without --quit-after-game keeps the launcher";

    // The window as the X server shows it, once the line is drawn.
    const std::string now = p.tmp / "now.png";
    EXPECT_TRUE(eventually(
        [&] {
            test::run_process({"python3", kX11Tool, "grab", w, now}, env());
            const Image im(now);
            return im.ok() && red_pixels(im) > 50;
        },
        kTimeoutMs))
        << "no line in the failure colour";
    EXPECT_GT(test::png_difference(plain, now), 0.0);
    EXPECT_EQ(c.terminate(kTimeoutMs), 0);
}

TEST_F(OwnDisplay, TheWindowsCloseButtonEndsTheLauncher) {
    start_display(1280, 800);
    Project p({0});
    const std::string png = p.tmp / "shot.png";
    ChildProcess c;
    ASSERT_TRUE(start_launcher(c, p, {"--shot", png})) << c.err();
    ASSERT_TRUE(c.wait_for_err("kvr-collection: Screenshot", kTimeoutMs)) << c.err();
    const std::string w = launcher_window();
    ASSERT_FALSE(w.empty());
    // What a window manager sends when its close button is clicked.
    const auto r = test::run_process({"python3", kX11Tool, "close", w}, env());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(c.wait(kTimeoutMs), 0) << c.err();
    EXPECT_FALSE(c.running());
}

}  // namespace
}  // namespace kvr
