// The support report: what it holds, that the home folder and the user name
// never leave the machine in it, read back with the project's own ZIP reader
// and with the system's archive tool.
#include "setup/support_report.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "setup/run_log.h"
#include "support/log_capture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each case fixes a boundary rule. The home path counts only when the name ends there:
// "/home/ann." becomes "~.", while "/home/anna" stays. The user name counts only as a whole word,
// and "-" and "_" belong to the word, so "--project-ann" and "ann_x" stay, but "ann@pc" turns into
// "<user>@pc". With the third field true, letter case does not matter and a home given with "/"
// also matches "\"; the separators after it are kept as they were.
TEST(Redact, HomeBecomesTildeAndTheUserNameAPlaceholder) {
    const Redaction posix{"/home/ann", "ann", false};
    const Redaction windows{"C:/Users/Ann Meier", "Ann Meier", true};
    struct Case {
        const Redaction* r;
        std::string in, out;
    } const cases[] = {
        {&posix, "Disc: /home/ann/Spiele/kvr1996.cue", "Disc: ~/Spiele/kvr1996.cue"},
        {&posix, "liegt in /home/ann.", "liegt in ~."},
        {&posix, "file:///home/ann/x \"/home/ann\"", "file://~/x \"~\""},
        {&posix, "/home/anna/x gehört anna, nicht joann", "/home/anna/x gehört anna, nicht joann"},
        {&posix, "Benutzer ann (ann@pc): ann.", "Benutzer <user> (<user>@pc): <user>."},
        {&posix, "--project-ann stays, ann_x too", "--project-ann stays, ann_x too"},
        {&windows, "C:\\Users\\Ann Meier\\Downloads\\k.iso", "~\\Downloads\\k.iso"},
        {&windows, "c:/users/ann meier/k.iso und ANN MEIER", "~/k.iso und <user>"},
        {&windows, "C:\\Users\\Ann Meiers\\x", "C:\\Users\\Ann Meiers\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(redact(c.in, *c.r), c.out);
    }
    // Replacing this home would turn the path into "~etc/x". The empty user name must match
    // nothing either.
    EXPECT_EQ(redact("/etc/x", Redaction{"/", "", false}), "/etc/x") << "a home of / hides nothing";
}

class Report : public ::testing::Test {
protected:
    // Builds one run with the real home folder or user name planted in several inputs: the log
    // file, a disc path, the build error and the log lines. Tests change single fields of it
    // before composing.
    void SetUp() override {
        r = report_redaction();
        // A home of one character or an empty user name would leave nothing to redact, and the
        // checks below would pass without proving anything.
        ASSERT_GT(r.home.size(), 1u) << "the machine's home folder";
        ASSERT_FALSE(r.user.empty());
        home = r.home;
        // 3 MB of log lines, a path below the home folder in the last one.
        std::string log;
        // The loop ends on size, not on a count, so the log surely exceeds the 2 MB that the
        // report keeps. The running number makes each line different.
        for (int i = 0; log.size() < 3000000; ++i) log += "{\"event\":\"log\",\"message\":\"Zeile " + std::to_string(i) + "\"}\n";
        // Stands last so that it survives the cut to the tail; a home path in the dropped part
        // would not test the redaction.
        log += "Fehler: " + home + "/Downloads/kvr1996.cue lässt sich nicht lesen\n";
        test::write_file(tmp / "play/setup.log", log);

        in.root = tmp.path();
        SetupEvent missing;
        missing.kind = EventKind::missing;
        missing.id = "cmake";
        missing.name = "CMake";
        missing.hint = "sudo apt install cmake";
        missing.blocking = true;
        in.tool_events = {missing};
        in.tools_exit = 0;
        // The first disc has an image and check texts, the second only its id, which has to show
        // up as "(keine Disc)".
        in.discs = {{"kvr1996", home + "/Downloads/kvr1996.bin", "Prüfung fehlgeschlagen",
                     "Neben kvr1996.bin liegt kvr1996.cue; genommen wird die .cue-Datei, denn sie beschreibt die Spuren "
                     "der Disc.",
                     ""},
                    {"kvr2000", "", "", "", ""}};
        in.build_exit = 2;
        in.build_error = "velkor: Abbruch in " + home + "/x";
        in.log_lines = {"kvr-collection: Assistent: Seite Bauen", "kvr-collection: Benutzer " + r.user};
        in.gl_renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
        in.python = {"/usr/bin/python3"};
    }

    Redaction r;
    std::string home;
    test::TempDir tmp;
    ReportInput in;
};

TEST_F(Report, HoldsTheRunWithoutTheHomeFolder) {
    const auto files = report_compose(in, r);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    // The order matters as well as the names: WithoutSetupLogOrToolCheck picks files by index, and
    // the archive listing below expects the same sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"setup.log", "werkzeuge.txt", "discs.txt", "protokoll.txt", "system.txt"}));

    std::string path, error;
    ASSERT_TRUE(report_write(tmp.path(), files, path, error)) << error;
    // The temporary path goes into the pattern as literal text, so each special character gets a
    // backslash first: "." becomes "\.". Without that, a dot in the path would match any
    // character.
    EXPECT_TRUE(std::regex_match(path, std::regex(std::regex_replace(tmp.path(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                                                     "\\$&") +
                                                  "/play/reports/kvr-report-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.zip")))
        << path;

    // Read back with the project's own reader.
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(zip_list(path, entries, error)) << error;
    ASSERT_EQ(entries.size(), 5u);
    std::map<std::string, std::string> text;
    for (const auto& e : entries) {
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(zip_read(path, e, data, error)) << error;
        text[e.name] = std::string(data.begin(), data.end());
        EXPECT_FALSE(contains(text[e.name], r.home)) << e.name;
    }
    // The reference stays valid through the later lookups, since a std::map does not move its
    // elements. Looking up a name that is absent adds an empty text, so the check on it fails
    // instead of crashing.
    const std::string& log = text["setup.log"];
    // The 100 bytes leave room for the note about the cut, which is put before the tail.
    EXPECT_LE(log.size(), kReportLogTail + 100);
    // rfind with position 0 tests for a prefix. The note must be followed by the beginning of a
    // log line, so a tail that starts in the middle of a line fails here.
    EXPECT_EQ(log.rfind("(gekürzt: die letzten 2 MB)\n{\"event\":\"log\",\"message\":\"Zeile ", 0), 0u)
        << log.substr(0, 80);
    EXPECT_TRUE(contains(log, "Fehler: ~/Downloads/kvr1996.cue lässt sich nicht lesen\n"));

    EXPECT_TRUE(contains(text["werkzeuge.txt"], "Fehlt: CMake (cmake)\n  sudo apt install cmake\n"));
    EXPECT_TRUE(contains(text["discs.txt"], "kvr1996 (Kalvaro)\n  Abbild: "));
    EXPECT_TRUE(contains(text["discs.txt"], "  Vorprüfung: Neben kvr1996.bin liegt kvr1996.cue"));
    EXPECT_TRUE(contains(text["discs.txt"], "kvr2000 (Kalvaro 2)\n  Abbild: (keine Disc)\n"));
    EXPECT_TRUE(contains(text["discs.txt"], "Bauen: Exit 2\n"));
    EXPECT_TRUE(contains(text["protokoll.txt"], "kvr-collection: Assistent: Seite Bauen\n"));
    EXPECT_TRUE(contains(text["protokoll.txt"], "kvr-collection: Benutzer <user>\n"));
    const std::string& sys = text["system.txt"];
    // Values that depend on the machine are checked by their label only; those given by the
    // fixture or fixed by the program are checked in full.
    for (const char* fact : {"Launcher: kvr-collection 0.1.0\n", "Betriebssystem: ", "Prozessorkerne: ",
                             "Freier Platz im Projektordner: ", "Grafik (OpenGL): llvmpipe (LLVM 15.0.6, 256 bits)\n",
                             "SDL: 3.", "Python: /usr/bin/python3\n"})
        EXPECT_TRUE(contains(sys, fact)) << fact << "\n" << sys;

    // The system's archive tool reads it too.
    if (!kIsWindows) {
        const auto list = test::run_process({"bsdtar", "-tf", path});
        ASSERT_EQ(list.exit_code, 0) << list.err;
        EXPECT_EQ(list.out, "setup.log\nwerkzeuge.txt\ndiscs.txt\nprotokoll.txt\nsystem.txt\n");
    }

    // A second report in the same second does not replace the first.
    std::string second;
    ASSERT_TRUE(report_write(tmp.path(), files, second, error)) << error;
    EXPECT_NE(second, path);
    EXPECT_TRUE(fs::exists(fs_path(path)));
}

TEST(ReportListing, NamesAndSizes) {
    // Units are powers of 1000 with a decimal comma: 1960000 bytes are 1.96 MB, rounded to "2,0
    // MB", where 1024-based units would give 1.87. Kilobytes have no decimals, so 4200 gives "4
    // kB".
    EXPECT_EQ(report_listing({{"a.txt", std::string(12, 'x')}, {"setup.log", std::string(1960000, 'x')},
                              {"b.txt", std::string(4200, 'x')}}),
              (std::vector<std::string>{"a.txt · 12 B", "setup.log · 2,0 MB", "b.txt · 4 kB"}));
}

TEST_F(Report, WithoutSetupLogOrToolCheck) {
    std::error_code ec;
    fs::remove(fs_path(tmp / "play/setup.log"), ec);
    // -1 stands for a check that never ran. The missing CMake event from SetUp is still in the
    // input, yet the text must consist of this one sentence.
    in.tools_exit = -1;
    in.discs.clear();
    const auto files = report_compose(in, r);
    EXPECT_EQ(files[0].text, "(play/setup.log gibt es nicht)\n");
    EXPECT_EQ(files[1].text, "Die Werkzeugprüfung lief nicht.\n");
    // Only the start is compared, because the build result can follow in the same file.
    EXPECT_EQ(files[2].text.rfind("Keine Disc gewählt.\n", 0), 0u);
}

TEST(RunLog, KeepsTheLinesAndPassesThemOn) {
    // Must exist before the hook is installed, so that the hook finds it as the previous output
    // function.
    test::LogCapture capture;  // the output the hook passes the lines on to
    run_log_install();
    run_log_install();  // once only
    SDL_Log("kvr-collection: Startseite: Assistent");
    // Goes into the kept lines only; the capture below must not see it.
    run_log_add("== Setup fehlgeschlagen (Exit 2)");
    const auto lines = run_log_lines();
    ASSERT_GE(lines.size(), 2u);
    // Counted from the end, so lines that were kept earlier in the same process do not disturb the
    // test.
    EXPECT_EQ(lines[lines.size() - 2], "kvr-collection: Startseite: Assistent");
    EXPECT_EQ(lines.back(), "== Setup fehlgeschlagen (Exit 2)");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"kvr-collection: Startseite: Assistent"}));
}

}  // namespace
}  // namespace kvr
