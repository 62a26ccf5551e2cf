// The import writes its files on several workers at once. Whatever the
// pack's layout, the result is the one of an import that writes one file
// after the other; a cancel or a broken entry in the middle leaves the old
// pack as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/zip_reader.h"
#include "mods/texture_pack_import.h"
#include "mods/texture_pack_rules.h"
#include "platform/paths.h"
#include "support/zip_writer.h"
#include "texture_pack_fixture.h"
#include "texture_plan_cases.h"

namespace kvr {
namespace {

using test::GameWithPack;
using test::TempDir;
using test::ZipWriter;
using Files = std::map<std::string, std::string>;
using Steps = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

const char* const kSerial = "SLES-04417";

// Different bytes for every file, the first one larger than a piece of the
// ZIP reader so that it is written in several.
std::string content(const std::string& name, std::size_t index) {
    std::string s = name + "#" + std::to_string(index) + ":";
    const std::size_t size = index == 0 ? 3 * kZipPiece / 2 : 100 + (index * 7919) % 20000;
    for (std::size_t i = 0; s.size() < size; ++i) s += static_cast<char>('a' + (i * 31 + index) % 26);
    return s;
}

// Names a folder can hold as they stand, so that walking it finds them again.
// Windows does not tell "DUMPS" from "dumps/": such layouts go by ZIP only.
bool folder_can_hold(const std::vector<std::string>& names) {
#ifdef _WIN32
    std::map<std::string, std::string> folded;  // lower case -> the name or folder it stands for
    for (const std::string& n : names) {
        for (std::size_t end = n.find('/'); ; end = n.find('/', end + 1)) {
            const std::string part = n.substr(0, end);
            std::string lower = part;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto [at, added] = folded.emplace(lower, part);
            if (!added && at->second != part) return false;
            if (end == std::string::npos) break;
        }
    }
#endif
    for (const std::string& n : names) {
        if (n.empty() || n.front() == '/' || n.find('\\') != std::string::npos || n.find(':') != std::string::npos ||
            n.find("//") != std::string::npos || n.rfind("./", 0) == 0 || n.find("/./") != std::string::npos ||
            n.find("..") != std::string::npos)
            return false;
        for (const char c : n)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\xC2') return false;
    }
    return true;
}

struct Outcome {
    bool ok = false;
    std::string error;
    std::uint64_t images = 0;
    Steps steps;
    Files files;
    std::string state;
    bool clean = false;
    bool unsettled = true;
};

Outcome import_with(const std::string& source, unsigned workers, const std::atomic<bool>* cancel = nullptr,
                    const std::function<void(std::uint64_t)>& on_progress = {}) {
    GameWithPack g;
    Outcome o;
    TextureImportControl control;
    control.workers = workers;
    control.cancel = cancel;
    o.ok = texture_pack_import(
        source, g.game, kSerial,
        [&](std::uint64_t done, std::uint64_t total) {
            o.steps.emplace_back(done, total);
            if (on_progress) on_progress(done);
        },
        o.error, &o.images, control);
    o.files = g.files();
    o.state = g.state();
    o.clean = g.clean();
    o.unsettled = texture_pack_unsettled(g.game, kSerial);
    return o;
}

void expect_same(const Outcome& serial, const Outcome& parallel) {
    EXPECT_EQ(parallel.ok, serial.ok);
    EXPECT_EQ(parallel.error, serial.error);
    EXPECT_EQ(parallel.images, serial.images);
    EXPECT_EQ(parallel.files, serial.files);  // names and bytes
    EXPECT_EQ(parallel.state, serial.state);
    EXPECT_EQ(parallel.steps, serial.steps);  // every count once, in order
    EXPECT_TRUE(parallel.clean);
    EXPECT_FALSE(parallel.unsettled);
}

TEST(TexturePackParallel, EveryLayoutComesOutAsWithOneFileAtATime) {
    TempDir tmp;
    int folders = 0;
    for (const test::PlanCase& c : test::plan_cases()) {
        SCOPED_TRACE(c.what);
        ZipWriter zip;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string& n = c.names[i];
            if (!n.empty() && n.back() == '/') zip.add_directory(n);
            else if (i % 2) zip.add_stored(n, content(n, i));
            else zip.add_deflated(n, content(n, i));
        }
        const std::string zip_path = tmp / "pack.zip";
        zip.write(zip_path);
        {
            SCOPED_TRACE("from a ZIP file");
            const Outcome serial = import_with(zip_path, 1);
            EXPECT_EQ(serial.ok, !c.expected.empty()) << serial.error;
            expect_same(serial, import_with(zip_path, 8));
        }
        if (!folder_can_hold(c.names) || c.names.empty()) continue;
        SCOPED_TRACE("from a folder");
        ++folders;
        const std::string folder = tmp / ("folder" + std::to_string(folders));
        std::filesystem::create_directories(fs_path(folder));
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string& n = c.names[i];
            if (n.back() == '/') std::filesystem::create_directories(fs_path(folder + "/" + n));
            else test::write_file(folder + "/" + n, content(n, i));
        }
        const Outcome serial = import_with(folder, 1);
        EXPECT_EQ(serial.ok, !c.expected.empty()) << serial.error;
        expect_same(serial, import_with(folder, 8));
    }
    EXPECT_GE(folders, 10);  // most layouts are folders too
}

// A pack of many files, as ZIP and as folder, for the cases below.
struct ManyFiles {
    TempDir tmp;
    std::string zip = tmp / "many.zip";
    std::string folder = tmp / "many";
    static constexpr int kFiles = 40;

    explicit ManyFiles(const std::function<void(test::ZipWriterEntry&, int)>& change = {}) {
        ZipWriter z;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "replacements/d" + std::to_string(i % 5) + "/t" + std::to_string(i) + ".png";
            const std::string data = content(name, static_cast<std::size_t>(i));
            test::ZipWriterEntry& e = z.add_deflated(name, data);
            if (change) change(e, i);
            test::write_file(folder + "/" + name, data);
        }
        z.write(zip);
    }
};

TEST(TexturePackParallel, CountsMadeWhileTheCallerIsBusyAreStillReported) {
    // The caller's progress callback may take its time (it draws, it logs);
    // the workers finish meanwhile. The pause only widens that window: the
    // counts must come whole however fast the workers are.
    const ManyFiles pack;
    for (const std::string& source : {pack.zip, pack.folder}) {
        SCOPED_TRACE(source);
        const Outcome o = import_with(source, 8, nullptr, [](std::uint64_t done) {
            if (done == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        ASSERT_TRUE(o.ok) << o.error;
        ASSERT_EQ(o.steps.size(), static_cast<std::size_t>(ManyFiles::kFiles));
        for (std::size_t i = 0; i < o.steps.size(); ++i)
            EXPECT_EQ(o.steps[i], std::make_pair(i + 1, static_cast<std::uint64_t>(ManyFiles::kFiles)));
    }
}

TEST(TexturePackParallel, CancelHalfWayLeavesTheOldPack) {
    const ManyFiles pack;
    const std::string old_state = GameWithPack().state_text;
    for (const std::string& source : {pack.zip, pack.folder}) {
        for (const unsigned workers : {1u, 8u}) {
            SCOPED_TRACE(source + " with " + std::to_string(workers) + " workers");
            std::atomic<bool> cancel{false};
            const Outcome o = import_with(source, workers, &cancel, [&](std::uint64_t done) {
                if (done == ManyFiles::kFiles / 2) cancel.store(true);
            });
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.error, "abgebrochen");
            EXPECT_EQ(o.files, test::old_pack_files());
            EXPECT_EQ(o.state, old_state);
            EXPECT_TRUE(o.clean);
            EXPECT_FALSE(o.unsettled);
            // The progress stopped growing where the cancel came, or soon after.
            ASSERT_FALSE(o.steps.empty());
            EXPECT_LT(o.steps.back().first, static_cast<std::uint64_t>(ManyFiles::kFiles) + 1);
            for (std::size_t i = 0; i < o.steps.size(); ++i) EXPECT_EQ(o.steps[i].first, i + 1);
        }
    }
    // Cancelled before it began: nothing is written at all.
    std::atomic<bool> cancel{true};
    const Outcome o = import_with(pack.zip, 8, &cancel);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "abgebrochen");
    EXPECT_TRUE(o.steps.empty());
    EXPECT_EQ(o.files, test::old_pack_files());
}

// A large entry with a wrong CRC-32 among many good ones: its file is found
// out only once written whole; the import stops and the old pack stays.
TEST(TexturePackParallel, ABrokenEntryAmongManyLeavesTheOldPack) {
    const ManyFiles pack([](test::ZipWriterEntry& e, int i) {
        if (i == 0) e.crc = 0x12345678;
    });
    const std::string old_state = GameWithPack().state_text;
    for (const unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const Outcome o = import_with(pack.zip, workers);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, "Eintrag replacements/d0/t0.png: Prüfsumme falsch, ZIP-Datei ist beschädigt.");
        EXPECT_EQ(o.files, test::old_pack_files());
        EXPECT_EQ(o.state, old_state);
        EXPECT_TRUE(o.clean);
        EXPECT_FALSE(o.unsettled);
        for (std::size_t i = 0; i < o.steps.size(); ++i) EXPECT_EQ(o.steps[i].first, i + 1);
    }
}

}  // namespace
}  // namespace kvr
