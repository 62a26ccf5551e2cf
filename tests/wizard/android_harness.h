#pragma once
// What the Android wizard's tests share: a project folder whose
// tools/kvr_android.py is the stand-in that plays a scenario (a real child
// process each time), frames of the flow until something observable holds,
// the calls the script received, and the text a headless draw showed.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "collection/game_catalogue.h"
#include "support/temp_dir.h"
#include "wizard/android_wizard.h"

namespace kvr::test {

/// Only against a hanging child; every wait ends on an observable state.
inline constexpr Uint64 kHangGuardMs = 120000;

/// Frames of the flow until `done` holds; false when the hang guard ran out.
inline bool frames_until(AndroidWizard& w, const std::function<bool()>& done, Uint64 guard_ms = kHangGuardMs) {
    const Uint64 end = SDL_GetTicks() + guard_ms;
    while (!done()) {
        if (SDL_GetTicks() > end) return false;
        android_flow::frame_update(w);
        SDL_Delay(5);
    }
    return true;
}

/// A project folder with the scenario-playing stand-in as its Android script.
class AndroidStage {
public:
    AndroidStage() : root(dir_ / "proj") {
        write_file(root + "/tools/build_all.py", "# project marker\n");
        write_file(root + "/tools/kvr_android.py",
                   read_file(std::string(KVR_SOURCE_DIR) + "/tests/wizard/android_stand_in.py"));
        scenario(nlohmann::json::object());
    }

    /// What the stand-in plays, by command (see android_stand_in.py).
    void scenario(const nlohmann::json& runs) { write_file(root + "/scenario.json", runs.dump()); }

    /// A game as the PC setup leaves it: play/games/<id>/disc.cfg with `first_line`.
    void set_up_game(const std::string& id, const std::string& first_line) {
        write_file(root + "/play/games/" + id + "/disc.cfg", first_line + "\n");
    }
    /// A disc image the games can name.
    std::string disc(const std::string& name) {
        const std::string path = dir_ / ("discs/" + name);
        write_file(path, "disc image");
        return path;
    }

    /// Lets a run that waits for `name` (its "wait_file") end.
    void release(const std::string& name) { write_file(root + "/" + name, "go"); }

    /// Every call of the script so far, as its argument lists.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        const std::string text = read_file(root + "/calls.log");
        size_t at = 0;
        while (at < text.size()) {
            const size_t nl = text.find('\n', at);
            const std::string line = text.substr(at, nl - at);
            if (!line.empty()) out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        return out;
    }
    /// How often the script ran with `first` as its first argument.
    int count(const std::string& first) const {
        int n = 0;
        for (const auto& c : calls()) n += !c.empty() && c[0] == first ? 1 : 0;
        return n;
    }

    WizardContext context() const { return WizardContext{root, root + "/kvr-collection", nullptr, 1.0f}; }

private:
    TempDir dir_;

public:
    const std::string root;
};

/// Event lines for scenarios.
inline nlohmann::json ev(const std::string& event, nlohmann::json fields = nlohmann::json::object()) {
    fields["event"] = event;
    return fields;
}
inline nlohmann::json result(int code) { return ev("result", {{"ok", code == 0}, {"code", code}}); }
inline nlohmann::json run_of(nlohmann::json lines, int exit_code) {
    return {{"lines", std::move(lines)}, {"exit", exit_code}};
}

/// The text one headless frame of the wizard showed (labels included), and
/// whether it asked to leave.
struct DrawnPage {
    std::string text;
    bool leave = false;
    bool shows(const std::string& part) const { return text.find(part) != std::string::npos; }
};

/// Draws one frame of the wizard inside the current headless frame body.
inline DrawnPage draw_logged(AndroidWizard& w, ImFont* font = nullptr) {
    DrawnPage page;
    ImGui::LogToBuffer();
    page.leave = android_draw(w, font);
    page.text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    return page;
}

}  // namespace kvr::test
