// Font loading and its fallbacks, in a headless ImGui context.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "launcher/launcher_app.h"
#include "platform/paths.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"

using namespace kvr;

namespace {

std::string built_fonts_dir() {
    return path_utf8(fs_path(KVR_LAUNCHER_EXE).parent_path()) + "/fonts/";
}

// load_fonts adds the fonts itself.
struct NoFontImGui : kvr::test::HeadlessImGui {
    NoFontImGui() : HeadlessImGui({.default_font = false}) {}
};

void copy_font(const std::string& name, const std::string& to_dir) {
    std::error_code ec;
    std::filesystem::create_directories(fs_path(to_dir), ec);
    std::filesystem::copy_file(fs_path(built_fonts_dir() + name), fs_path(to_dir + name), ec);
    ASSERT_FALSE(ec) << ec.message();
}

// One frame with both fonts, as the home screen uses them: catches a font
// that cannot be pushed or an atlas that cannot be built.
void draw_one_frame(NoFontImGui& ui, const LauncherFonts& f) {
    ui.frame([&] {
        ImGui::PushFont(f.heading, f.heading_size);
        ImGui::TextUnformatted("Kalvaro Collection");
        ImGui::PopFont();
        ImGui::TextUnformatted("Spiel wählen.");
    });
}

}  // namespace

TEST(Fonts, BothFilesRegularIsBodyBoldIsHeading) {
    NoFontImGui imgui;
    LauncherFonts f = load_fonts(built_fonts_dir(), 1.5f);
    ASSERT_NE(f.body, nullptr);
    ASSERT_NE(f.heading, nullptr);
    EXPECT_NE(f.body, f.heading);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], f.body);
    EXPECT_FLOAT_EQ(f.body->LegacySize, 22.0f * 1.5f);
    EXPECT_FLOAT_EQ(f.heading_size, 34.0f * 1.5f);
    draw_one_frame(imgui, f);
}

TEST(Fonts, OnlyBoldServesAsBodyAndHeading) {
    NoFontImGui imgui;
    kvr::test::TempDir t;
    copy_font("LatoLatin-Bold.ttf", t.path() + "/");
    LauncherFonts f = load_fonts(t.path() + "/", 1.0f);
    ASSERT_NE(f.body, nullptr);
    EXPECT_EQ(f.body, f.heading);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], f.body);  // the first font that loaded is ImGui's default
    EXPECT_FLOAT_EQ(f.heading_size, 34.0f);
    draw_one_frame(imgui, f);
}

TEST(Fonts, NoFilesFallsBackToBuiltInFont) {
    NoFontImGui imgui;
    kvr::test::TempDir t;
    LauncherFonts f = load_fonts(t.path() + "/", 1.0f);
    ASSERT_NE(f.body, nullptr);
    EXPECT_EQ(f.body, f.heading);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    draw_one_frame(imgui, f);
}

TEST(Fonts, OnlyRegularIsBodyAndHeading) {
    NoFontImGui imgui;
    kvr::test::TempDir t;
    copy_font("LatoLatin-Regular.ttf", t.path() + "/");
    LauncherFonts f = load_fonts(t.path() + "/", 1.0f);
    ASSERT_NE(f.body, nullptr);
    EXPECT_EQ(f.body, f.heading);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);  // no built-in font when the regular one loaded
    draw_one_frame(imgui, f);
}
