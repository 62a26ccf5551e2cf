// The demo project folder against the system's own parts: the command lines
// composed by the setup logic, run by the real SetupProcess, their events read
// by parse_event, the disc verdicts by classify_disc, and the installed files
// read by the launcher's game scan, disc.cfg reader, preset parser, shared
// settings and bundled-package lookup. Needs python3 on PATH and a C compiler
// (the demo build compiles the game); skipped without python3.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "collection/game_catalogue.h"
#include "collection/project_layout.h"
#include "mods/graphics_presets.h"
#include "mods/shared_settings.h"
#include "mods/texture_pack_import.h"
#include "platform/paths.h"
#include "setup/setup_files.h"
#include "setup/setup_logic.h"
#include "setup/setup_process.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// What one script run leaves behind: its exit code and its events in the order they were polled.
// The outcome stays -1 when the process could not be started, so a check against an expected exit
// code fails too.
struct ScriptRun {
    int outcome = -1;
    std::vector<SetupEvent> events;
    // Copies the events of one kind and keeps their order, so back() on the copy is the last one
    // reported and size() counts them.
    std::vector<SetupEvent> of(int kind) const {
        std::vector<SetupEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

// Runs one script to its end the way the console setup does.
ScriptRun run_script(const std::vector<std::string>& cmd, const std::string& root, const std::string& log = {},
               bool input = false) {
    SetupProcess p;
    ScriptRun r;
    // ADD_FAILURE records the failure and carries on, which is needed here because the fatal
    // ASSERT macros only work in functions returning void.
    if (!p.start(cmd, root, log, input)) {
        ADD_FAILURE() << p.error;
        return r;
    }
    // Events are taken while the script runs, and the short delay keeps the loop from spinning.
    while (p.running()) {
        auto batch = p.poll();
        r.events.insert(r.events.end(), batch.begin(), batch.end());
        p.tick();
        SDL_Delay(10);
    }
    p.wait();
    // Events can still arrive between the last poll in the loop and the end of the process.
    // Without this second poll the closing ones, such as a result, could be missed.
    auto last = p.poll();
    r.events.insert(r.events.end(), last.begin(), last.end());
    r.outcome = p.exit_code();
    return r;
}

// Copies the demo project without anything a local demo run left in it.
void copy_project(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // Both the constructor and increment report through ec instead of throwing. An error ends the
    // loop, and the assertion after it turns that into a test failure.
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = path_utf8(it->path().filename());
        // Only directories are left out, by exact name or by the prefix "build-"; rfind with
        // position 0 matches at the start of the name alone. A plain file with such a name is
        // still copied.
        if (it->is_directory() && (name == "play" || name == ".tools" || name == "__pycache__" ||
                                   name.rfind("build-", 0) == 0)) {
            // This must come before the continue: the loop's increment then steps over the
            // directory instead of into it.
            it.disable_recursion_pending();
            continue;
        }
        // The path below the source folder is repeated below the target. A directory is visited
        // before its contents, so the parent of each file already exists when the file is copied.
        const fs::path target = to / fs::relative(it->path(), from);
        if (it->is_directory())
            fs::create_directories(target, ec);
        else
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    ASSERT_FALSE(ec) << ec.message();
}

// Gives each test its own copy of the project and freshly made disc images in a temporary folder,
// so a toolchain fetched or a game built by one test is not there for the next.
class DemoProject : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name contains a space, so the commands and paths built from root_ are tested
        // with one.
        root_ = tmp_ / "Demo Projekt";
        discs_ = tmp_ / "discs";
        python_ = find_python(std::string(KVR_SOURCE_DIR) + "/examples/demo-project");
        // Skipping returns from SetUp and the test body does not run. TearDown still does, where
        // removing a variable that was not set does no harm.
        if (python_.empty()) GTEST_SKIP() << "no python3 on PATH";
        copy_project(fs_path(std::string(KVR_SOURCE_DIR) + "/examples/demo-project"), fs_path(root_));
        const auto made = test::run_process(
            {python_[0], std::string(KVR_SOURCE_DIR) + "/scripts/make_demo_discs.py", discs_});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // Set in this process's environment before a test starts a script; the final 1 overwrites
        // an existing value. TearDown removes it again, also after a test that raised it and then
        // stopped at a failed assertion.
        SDL_setenv_unsafe("KVR_DEMO_BUILD_SECONDS", "0", 1);
    }
    void TearDown() override { SDL_unsetenv_unsafe("KVR_DEMO_BUILD_SECONDS"); }

    std::string disc(const std::string& name) const { return discs_ + "/" + name; }

    void fetch_toolchain() {
        const ScriptRun r = run_script(fetch_toolchain_cmd(python_, root_), root_);
        ASSERT_EQ(r.outcome, 0);
    }

    // The disc check procedure of one wizard slot: first against the slot's
    // game, and against the other game when the first says "not this one".
    DiscStatus check_disc(const std::string& path, const CollectionGame& game, const CollectionGame& other) {
        // Decided before a script is started, so a deferred image such as kvr1996.chd costs no
        // verifier run.
        if (disc_check_deferred(path)) return DiscStatus::Deferred;
        const int first = run_script(verify_disc_cmd(python_, root_, game.id, path, false), root_).outcome;
        // Exit code 3 is the verifier's "not this game", and only then is the other game tried; -1
        // stands for "not asked". For example, kvr2000.iso in the kvr1996 slot gives 3, is asked
        // again as kvr2000 and ends as WrongGame.
        const int second =
            first == 3 ? run_script(verify_disc_cmd(python_, root_, other.id, path, false), root_).outcome : -1;
        return classify_disc(path_is_file(path), first, second);
    }

    test::TempDir tmp_;
    std::string root_;
    std::string discs_;
    std::vector<std::string> python_;
};

// Runs check, fetch and check again on one project folder: the fetch has to remove exactly what
// the first check reported as missing.
TEST_F(DemoProject, ToolCheckAsksForTheToolchainUntilItIsFetched) {
    const ScriptRun before = run_script(tools_check_cmd(python_, root_), root_);
    EXPECT_EQ(before.outcome, 2);
    const auto missing = before.of(EventKind::missing);
    // Exit code 2 together with a missing event is a valid answer from the check, not a check that
    // broke down.
    EXPECT_FALSE(tools_check_failed(before.outcome, missing));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id, "toolchain");
    EXPECT_TRUE(missing[0].blocking);
    EXPECT_EQ(missing[0].url.rfind("file://", 0), 0u) << missing[0].url;
    EXPECT_EQ(missing[0].sha256.size(), 64u);
    EXPECT_GT(missing[0].size, 0);

    const ScriptRun fetch = run_script(fetch_toolchain_cmd(python_, root_), root_);
    EXPECT_EQ(fetch.outcome, 0);
    const auto progress = fetch.of(EventKind::progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, progress.back().total);
    // Ties the two scripts together: the total counted by the download must be the size that the
    // check announced beforehand.
    EXPECT_EQ(progress.back().total, missing[0].size);

    const ScriptRun after = run_script(tools_check_cmd(python_, root_), root_);
    EXPECT_EQ(after.outcome, 0);
    EXPECT_TRUE(after.of(EventKind::missing).empty());
    EXPECT_EQ(after.of(EventKind::text).size(), 0u) << "every line is an event";
}

TEST_F(DemoProject, DiscVerdictsFromTheVerifier) {
    // The table relies on the order in kGames, with kvr1996 first and kvr2000 second. Swapping
    // slot and other turns the same image from Recognized into WrongGame.
    const CollectionGame& first = kGames[0];
    const CollectionGame& second = kGames[1];
    struct Case {
        const char* image;
        const CollectionGame& slot;
        const CollectionGame& other;
        DiscStatus want;
    } cases[] = {
        {"kvr1996.cue", first, second, DiscStatus::Recognized},
        {"kvr1996.iso", first, second, DiscStatus::Recognized},
        {"kvr2000.cue", second, first, DiscStatus::Recognized},
        {"kvr2000.iso", second, first, DiscStatus::Recognized},
        {"kvr2000.iso", first, second, DiscStatus::WrongGame},
        {"kvr1996.cue", second, first, DiscStatus::WrongGame},
        {"unknown.iso", first, second, DiscStatus::UnknownImage},
        {"kvr1996.chd", first, second, DiscStatus::Deferred},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " for " + c.slot.id);
        EXPECT_EQ(check_disc(disc(c.image), c.slot, c.other), c.want);
    }
    // Asked anyway, the verifier cannot read a CHD: that is a failed check, not a verdict.
    const ScriptRun chd = run_script(verify_disc_cmd(python_, root_, first.id, disc("kvr1996.chd"), false), root_);
    // classify_disc is called directly because check_disc would return Deferred before running the
    // verifier. The -1 says that no second game was asked.
    EXPECT_EQ(classify_disc(true, chd.outcome, -1), DiscStatus::CheckFailed);

    const ScriptRun known = run_script(verify_disc_cmd(python_, root_, first.id, disc("kvr1996.cue"), false), root_);
    const auto d = known.of(EventKind::disc);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].serial, first.serial);
    EXPECT_TRUE(d[0].verified);
    EXPECT_EQ(d[0].sha1.size(), 40u);
}

// Builds both games once, then reads each installed folder through the launcher's own functions,
// so a change of file format on either side shows up here.
TEST_F(DemoProject, BuiltGamesMeetWhatTheLauncherReadsFromThem) {
    fetch_toolchain();
    BuildRequest request;
    // One disc is given as a cue sheet and the other as an ISO, so both kinds of image pass
    // through the build and come back from disc.cfg.
    request.discs = {{"kvr1996", disc("kvr1996.cue")}, {"kvr2000", disc("kvr2000.iso")}};
    request.jobs = 2;
    const std::string log = root_ + "/" + layout::kSetupLog;
    std::error_code ec;
    // copy_project leaves the play folder out, so it is created before the build starts with its
    // log.
    fs::create_directories(fs_path(root_ + "/" + layout::kPlay), ec);
    const ScriptRun build = run_script(build_cmd(python_, root_, request), root_, log, true);
    ASSERT_EQ(build.outcome, 0) << test::read_file(log);
    const auto results = build.of(EventKind::result);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].games, (std::vector<std::string>{"kvr1996", "kvr2000"}));
    for (const auto& g : kGames) {
        bool saw_build_progress = false;
        for (const auto& e : build.of(EventKind::progress))
            if (e.game == g.id && e.phase == "build" && e.total > 0) saw_build_progress = true;
        EXPECT_TRUE(saw_build_progress) << g.id;
    }

    const std::string games_root = root_ + "/" + layout::kGamesFolder;
    std::vector<std::string> shared;
    for (const auto& g : kGames) {
        SCOPED_TRACE(g.id);
        const GameEntry entry = find_game(g, root_ + "/", "", games_root, root_);
        ASSERT_TRUE(entry.built());
        EXPECT_EQ(entry.dir, root_ + "/play/games/" + g.id + "/");
        EXPECT_EQ(read_disc_cfg(entry.dir), request.discs.at(g.id));
        EXPECT_FALSE(hd_textures_bundled_version(entry.dir).empty());

        std::string error;
        const auto presets = graphics_presets_parse(test::read_file(entry.dir + layout::kGraphicsPresets), &error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(presets.size(), 3u);
        const std::string settings = test::read_file(entry.dir + layout::kSettingsToml);
        // The index counts from 0, so 1 is the second of the three presets.
        EXPECT_EQ(graphics_presets_match(presets, settings), 1) << "the defaults are the middle preset";
        shared.push_back(shared_settings_extract(settings));

        // Every preset the launcher writes is what the game then reads.
        for (int i = 0; i < 3; ++i) {
            // Each preset is applied to the original settings, not to the result of the previous
            // round, so a value left over from another preset cannot hide a missing one.
            const std::string applied = graphics_presets_apply(settings, presets[i]);
            test::write_file(entry.dir + layout::kSettingsToml, applied);
            const auto played = test::run_process({entry.exe}, {}, entry.dir);
            ASSERT_EQ(played.exit_code, 0);
            for (const auto& [key, value] : presets[i].values) {
                // A TOML string keeps its quotes in the preset and loses them here: "xbr" with
                // quotes has 5 characters, and substr(1, 3) leaves xbr. Numbers stay as they are,
                // and the size check keeps a lone quote from underflowing the length.
                std::string shown = value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2)
                                                                              : value;
                EXPECT_NE(played.out.find("setting video." + key + " = "), std::string::npos) << key;
                EXPECT_NE(played.out.find(shown), std::string::npos) << key;
            }
            // The file is read again after the game has run, so this also fails if the game
            // changes the preset's values on its way out.
            EXPECT_EQ(graphics_presets_match(presets, test::read_file(entry.dir + layout::kSettingsToml)), i);
        }
        test::write_file(entry.dir + layout::kSettingsToml, settings);
    }
    // The defaults of both games share the same picture, sound, hotkeys and
    // controller keys; they differ only in per-game keys.
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(shared[0].find("multitap"), std::string::npos);
    // A key that must be present guards the comparison above, since two empty extracts would be
    // equal as well.
    EXPECT_NE(shared[0].find("deadzone"), std::string::npos);
}

// The reverse direction: the game writes the settings and the launcher has to recognise the preset
// and pass the change on.
TEST_F(DemoProject, GameChangesAPresetInGameAndTheLauncherSeesIt) {
    fetch_toolchain();
    BuildRequest request;
    request.discs = {{"kvr2000", disc("kvr2000.cue")}};
    const ScriptRun build = run_script(build_cmd(python_, root_, request), root_, "", true);
    ASSERT_EQ(build.outcome, 0);
    const GameEntry entry =
        find_game(kGames[1], root_ + "/", "", root_ + "/" + layout::kGamesFolder, root_);
    ASSERT_TRUE(entry.built());
    const auto presets = graphics_presets_parse(test::read_file(entry.dir + layout::kGraphicsPresets), nullptr);
    ASSERT_EQ(presets.size(), 3u);

    const auto played = test::run_process(
        {entry.exe, "--set", "video.internal_resolution=4", "--set", "video.texture_filtering=\"xbr\"", "--exit", "0"},
        {}, entry.dir);
    ASSERT_EQ(played.exit_code, 0) << played.out;
    const std::string after = test::read_file(entry.dir + layout::kSettingsToml);
    // Index 2 is the last preset, so the two values set on the command line must be enough to make
    // the whole file match it.
    EXPECT_EQ(graphics_presets_match(presets, after), 2);

    // The shared copy taken after the run carries the change to the other game.
    test::TempDir config;
    shared_settings_collect(config.path() + "/", entry.dir);
    EXPECT_NE(test::read_file(config / "settings.toml").find("texture_filtering = \"xbr\""), std::string::npos);
    // p5_mode must stay out of the shared copy, or it would be carried over to the other game.
    EXPECT_EQ(test::read_file(config / "settings.toml").find("p5_mode"), std::string::npos);
}

TEST_F(DemoProject, ClosingTheInputStopsTheBuildAndTheNextRunContinues) {
    fetch_toolchain();
    // Replaces the 0 from SetUp before the process starts, so that the build is still running when
    // it is told to stop.
    SDL_setenv_unsafe("KVR_DEMO_BUILD_SECONDS", "10", 1);
    BuildRequest request;
    request.discs = {{"kvr1996", disc("kvr1996.iso")}};
    SetupProcess p;
    ASSERT_TRUE(p.start(build_cmd(python_, root_, request), root_, "", true)) << p.error;
    int built_units = 0;
    std::vector<SetupEvent> events;
    // Waits for two finished units so there is something to keep. The loop also ends if the build
    // exits early, and the assertion after it then reports that.
    while (p.running() && built_units < 2) {
        for (const auto& e : p.poll()) {
            events.push_back(e);
            if (e.kind == EventKind::progress && e.phase == "build") built_units = e.done;
        }
        SDL_Delay(10);
    }
    ASSERT_GE(built_units, 2);
    p.stop();
    // Polling goes on after the stop request until the process has ended by itself, so its last
    // events are still read.
    while (p.running()) {
        auto batch = p.poll();
        events.insert(events.end(), batch.begin(), batch.end());
        p.tick();
        SDL_Delay(10);
    }
    p.wait();
    // 130 is 128 + 2, the usual shell exit code for an interrupted program, which tells a stopped
    // build from a failed one.
    EXPECT_EQ(p.exit_code(), 130);
    EXPECT_FALSE(p.summary().error.empty());

    SDL_setenv_unsafe("KVR_DEMO_BUILD_SECONDS", "0", 1);
    const ScriptRun again = run_script(build_cmd(python_, root_, request), root_, "", true);
    EXPECT_EQ(again.outcome, 0);
    int first_done = -1;
    // Only the first build event counts, with -1 meaning none seen yet. Later events would reach 2
    // even in a build that had started from nothing.
    for (const auto& e : again.of(EventKind::progress))
        if (e.phase == "build" && first_done < 0) first_done = e.done;
    EXPECT_GE(first_done, 2) << "the finished units were kept";
}

}  // namespace
}  // namespace kvr
