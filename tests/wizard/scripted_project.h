#pragma once
// A project folder for the wizard's tests whose scripts are fake_scripts.py:
// each run does what the test's plan says (events, exit code, waiting on a
// gate file or on its standard input), with a real Python as interpreter.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "platform/os.h"
#include "platform/paths.h"
#include "setup/setup_logic.h"
#include "support/disc_fixtures.h"
#include "support/temp_dir.h"
#include "wizard/wizard_flow.h"

namespace kvr::test {

class ScriptedProject {
public:
    ScriptedProject() : root_(dir_ / "project") {
        const std::string script = read_file(std::string(KVR_SOURCE_DIR) + "/tests/wizard/fake_scripts.py");
        for (const char* rel : {"/tools/kvr_tools.py", "/velkor/velkor_cli.py", "/tools/build_all.py"})
            write_file(root_ + rel, script);
        for (const auto& g : kGames) write_file(root_ + "/games/" + g.id + "/game.toml", "id = \"x\"\n");
        std::error_code ec;
        std::filesystem::create_directories(fs_path(root_ + "/gates"), ec);
        std::filesystem::create_directories(fs_path(root_ + "/plan"), ec);
    }

    const std::string& root() const { return root_; }
    std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }

    /// The interpreter: python3 along PATH (the Windows rule would want the
    /// project's own embeddable Python, which these tests do not bring).
    std::vector<std::string> python() const {
        return python_command(root_, false, SDL_getenv("PATH") ? SDL_getenv("PATH") : "", path_is_file);
    }

    /// Writes the plan of a tool check ("check"), a download ("fetch") or the build ("build").
    void plan(const std::string& name, const std::string& json) const {
        write_file(root_ + "/plan/" + name + ".json", json);
    }
    /// A disc image whose content is the plan of its checks, by game id; an
    /// .iso is padded to whole sectors so that the pre-check lets it through.
    std::string disc(const std::string& name, const std::string& json) const {
        const std::string p = dir_ / ("discs/" + name);
        const bool iso = name.size() > 4 && name.compare(name.size() - 4, 4, ".iso") == 0;
        write_file(p, iso ? iso_padded(json) : json);
        return p;
    }
    void open_gate(const std::string& name) const { write_file(root_ + "/gates/" + name, "open\n"); }
    bool exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(fs_path(root_ + "/" + rel), ec);
    }

    /// The context the launcher would hand over.
    WizardContext context() const { return WizardContext{root_, root_ + "/kvr-collection", nullptr, 1.0f}; }

private:
    TempDir dir_;
    std::string root_;
};

/// Frame by frame: the wizard's update until `done` holds. The deadline only
/// catches a hang; nothing here depends on how fast the children run.
template <typename Pred>
bool pump(Wizard& w, Pred done, int timeout_ms = 120'000) {
    const Uint64 until = SDL_GetTicks() + static_cast<Uint64>(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (SDL_GetTicks() > until) return false;
        wizard_update(w);
        SDL_Delay(2);
    }
}

}  // namespace kvr::test

#define REQUIRE_PYTHON(project)                                                    \
    if (::kvr::kIsWindows || (project).python().empty())                           \
    GTEST_SKIP() << "needs python3 on PATH (the Windows suite has no interpreter)"
