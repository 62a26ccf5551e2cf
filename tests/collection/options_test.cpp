// The command line: every option, value-taking options as the last argument,
// number conversion, errors, "--" and repeated options.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collection/options.h"

using kvr::Options;
using kvr::parse_args;

namespace {

// Builds an argument list as main would receive it: program name first, null pointer last, and a
// count that leaves the null out. The pointers refer to the strings in args, so they are collected
// only after the insert, which moves those strings, and they stay valid until parse_args returns.
Options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kvr-collection");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parse_args(static_cast<int>(args.size()), argv.data());
}

using Errors = std::vector<std::string>;

// One row of the table: check looks at the parsed values, and errors is the complete expected list
// in order, so an empty list demands that nothing was reported.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
    Errors errors;
};

}  // namespace

TEST(ParseArgs, DefaultsWithoutArguments) {
    const Options o = parse({});
    // Joined conditions keep the list short, but a failure here doesn't tell which option had
    // text.
    EXPECT_TRUE(o.games_dir.empty() && o.games_root.empty() && o.shot.empty() && o.autostart.empty());
    EXPECT_TRUE(o.config_dir.empty());
    EXPECT_FALSE(o.hidden || o.quit_after_game || o.setup || o.setup_android);
    // -1 differs from page 0, which can really be requested: "--setup-page" without a value yields
    // 0. The Android page has no such distinct default.
    EXPECT_EQ(o.setup_page, -1);
    EXPECT_EQ(o.android_page, 0);
    EXPECT_EQ(o.shot_delay, 0);
    EXPECT_TRUE(o.headless.discs.empty());
    // The one text option here that isn't empty at the start; a trailing "--build-type" has to
    // leave it as it is.
    EXPECT_EQ(o.headless.build_type, "release");
    EXPECT_EQ(o.headless.jobs, 0);
    EXPECT_FALSE(o.headless.skip_hash_check || o.headless.allow_download || o.headless.accept_android_license);
    EXPECT_TRUE(o.headless.errors.empty());
    EXPECT_TRUE(o.game_args.empty());
}

// Each row is parsed from fresh defaults, so no row depends on an earlier one. To cover a new
// option, add it to the row of its kind and to the defaults test; if it takes a value, add it to
// the last-argument table as well.
TEST(ParseArgs, TableOfOptions) {
    const std::vector<Case> cases = {
        {"every text option",
         {"--games-dir", "G", "--games-root", "R", "--shot", "s.png", "--autostart", "kvr1996,kvr2000",
          "--config-dir", "C", "--bios", "b.bin", "--build-type", "dev", "--project-root", "P"},
         [](const Options& o) {
             EXPECT_EQ(o.games_dir, "G");
             EXPECT_EQ(o.games_root, "R");
             EXPECT_EQ(o.shot, "s.png");
             EXPECT_EQ(o.autostart, "kvr1996,kvr2000");
             EXPECT_EQ(o.config_dir, "C");
             EXPECT_EQ(o.headless.bios, "b.bin");
             EXPECT_EQ(o.headless.build_type, "dev");
             EXPECT_EQ(o.headless.project_root, "P");
         },
         {}},
        {"every flag",
         {"--hidden", "--quit-after-game", "--setup", "--setup-android", "--skip-hash-check", "--allow-download",
          "--accept-android-license"},
         [](const Options& o) {
             EXPECT_TRUE(o.hidden && o.quit_after_game && o.setup && o.setup_android);
             EXPECT_TRUE(o.headless.skip_hash_check && o.headless.allow_download &&
                         o.headless.accept_android_license);
         },
         {}},
        {"numbers",
         {"--setup-page", "3", "--android-page", "2", "--shot-delay", "2000", "--jobs", "8"},
         [](const Options& o) {
             EXPECT_EQ(o.setup_page, 3);
             EXPECT_EQ(o.android_page, 2);
             EXPECT_EQ(o.shot_delay, 2000);
             EXPECT_EQ(o.headless.jobs, 8);
         },
         {}},
        {"leading digits count: 4x is 4", {"--jobs", "4x"}, [](const Options& o) { EXPECT_EQ(o.headless.jobs, 4); }, {}},
        {"no digits: x is 0", {"--shot-delay", "x"}, [](const Options& o) { EXPECT_EQ(o.shot_delay, 0); }, {}},
        {"negative delay is kept", {"--shot-delay", "-50"}, [](const Options& o) { EXPECT_EQ(o.shot_delay, -50); }, {}},
        {"jobs 0", {"--jobs", "0"}, [](const Options& o) { EXPECT_EQ(o.headless.jobs, 0); },
         {"--jobs braucht eine Zahl > 0"}},
        {"jobs -3 keeps the converted value", {"--jobs", "-3"},
         [](const Options& o) { EXPECT_EQ(o.headless.jobs, -3); }, {"--jobs braucht eine Zahl > 0"}},
        {"jobs x", {"--jobs", "x"}, [](const Options&) {}, {"--jobs braucht eine Zahl > 0"}},
        {"a value is taken even when it looks like an option", {"--bios", "--setup"},
         [](const Options& o) {
             // "--setup" is consumed as the path and not scanned again, so the flag of that name
             // stays off. A forgotten value therefore swallows the next option without an error.
             EXPECT_EQ(o.headless.bios, "--setup");
             EXPECT_FALSE(o.setup);
         },
         {}},
        {"disc options", {"--kvr1996", "a.cue", "--kvr2000", "b.iso"},
         [](const Options& o) {
             // at() throws for a missing key, so the count is checked first. ASSERT returns only
             // from this lambda; the loop still compares the errors afterwards. The keys are game
             // ids, without the leading dashes.
             ASSERT_EQ(o.headless.discs.size(), 2u);
             EXPECT_EQ(o.headless.discs.at("kvr1996"), "a.cue");
             EXPECT_EQ(o.headless.discs.at("kvr2000"), "b.iso");
             EXPECT_EQ(o.headless.discs.begin()->first, "kvr1996");
         },
         {}},
        {"repeated options: the last one wins",
         {"--kvr1996", "first.cue", "--kvr1996", "second.cue", "--shot", "a.png", "--shot", "b.png"},
         [](const Options& o) {
             // The second path replaces the first under the same key, and no error is expected for
             // the repetition.
             EXPECT_EQ(o.headless.discs.at("kvr1996"), "second.cue");
             EXPECT_EQ(o.shot, "b.png");
         },
         {}},
        {"-- ends the scan", {"--hidden", "--", "--setup", "{id}", "x"},
         [](const Options& o) {
             // "--hidden" stands before the separator and counts. After it even "--setup" is plain
             // text for the game, and "{id}" is stored unexpanded.
             EXPECT_TRUE(o.hidden);
             EXPECT_FALSE(o.setup);
             EXPECT_EQ(o.game_args, (std::vector<std::string>{"--setup", "{id}", "x"}));
         },
         {}},
        {"-- as the last argument", {"--"}, [](const Options& o) { EXPECT_TRUE(o.game_args.empty()); }, {}},
        {"unknown words and options", {"play", "-h", "--HIDDEN", "--shot=a.png", "--setup-page=2"},
         [](const Options& o) {
             // Names must match exactly, including case, and "=" doesn't separate a value:
             // "--shot=a.png" is one unknown name. Each unknown word gives its own error and
             // leaves the defaults alone.
             EXPECT_FALSE(o.hidden);
             EXPECT_TRUE(o.shot.empty());
             EXPECT_EQ(o.setup_page, -1);
         },
         {"unbekannte Option play", "unbekannte Option -h", "unbekannte Option --HIDDEN",
          "unbekannte Option --shot=a.png", "unbekannte Option --setup-page=2"}},
        {"errors do not stop the scan", {"--jobs", "0", "--nope", "--hidden"},
         [](const Options& o) { EXPECT_TRUE(o.hidden); },
         {"--jobs braucht eine Zahl > 0", "unbekannte Option --nope"}},
    };
    for (const auto& c : cases) {
        // The row's name is added to failures inside the lambda too, which otherwise report just a
        // source position.
        SCOPED_TRACE(c.name);
        const Options o = parse(c.args);
        c.check(o);
        // Compares the whole vector, so a missing, extra or reordered message fails as well.
        EXPECT_EQ(o.headless.errors, c.errors);
    }
}

// With the program name in front, each run has two arguments and the option finds only the closing
// null pointer after it. What happens depends on the kind: text stays at its default, numbers
// become 0, so the setup page changes from -1 to 0, and discs report an error.
TEST(ParseArgs, ValueTakingOptionAsLastArgument) {
    struct Last {
        const char* option;
        std::function<void(const Options&)> check;
        Errors errors;
    };
    const std::vector<Last> cases = {
        // Text options are ignored and keep their value.
        {"--games-dir", [](const Options& o) { EXPECT_EQ(o.games_dir, ""); }, {}},
        {"--games-root", [](const Options& o) { EXPECT_EQ(o.games_root, ""); }, {}},
        {"--shot", [](const Options& o) { EXPECT_EQ(o.shot, ""); }, {}},
        {"--autostart", [](const Options& o) { EXPECT_EQ(o.autostart, ""); }, {}},
        {"--config-dir", [](const Options& o) { EXPECT_EQ(o.config_dir, ""); }, {}},
        {"--bios", [](const Options& o) { EXPECT_EQ(o.headless.bios, ""); }, {}},
        {"--build-type", [](const Options& o) { EXPECT_EQ(o.headless.build_type, "release"); }, {}},
        {"--project-root", [](const Options& o) { EXPECT_EQ(o.headless.project_root, ""); }, {}},
        // Number options read the empty text, which is 0.
        {"--setup-page", [](const Options& o) { EXPECT_EQ(o.setup_page, 0); }, {}},
        {"--android-page", [](const Options& o) { EXPECT_EQ(o.android_page, 0); }, {}},
        {"--shot-delay", [](const Options& o) { EXPECT_EQ(o.shot_delay, 0); }, {}},
        {"--jobs", [](const Options& o) { EXPECT_EQ(o.headless.jobs, 0); }, {"--jobs braucht eine Zahl > 0"}},
        // Disc options are an error.
        {"--kvr1996", [](const Options& o) { EXPECT_TRUE(o.headless.discs.empty()); },
         {"--kvr1996 braucht einen Disc-Pfad"}},
        {"--kvr2000", [](const Options& o) { EXPECT_TRUE(o.headless.discs.empty()); },
         {"--kvr2000 braucht einen Disc-Pfad"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The braces build a vector holding this one option, which makes it the last argument.
        const Options o = parse({c.option});
        c.check(o);
        // For "--jobs" the value 0 equals the default, so only the message shows that the option
        // was read.
        EXPECT_EQ(o.headless.errors, c.errors);
    }
    // A text option at the end keeps an earlier value.
    EXPECT_EQ(parse({"--shot", "a.png", "--shot"}).shot, "a.png");
}
