#include "launcher/launcher_app.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "collection/game_catalogue.h"
#include "collection/options.h"
#include "launcher/frame_pacing.h"
#include "launcher/game_launch.h"
#include "launcher/home_screen.h"
#include "launcher/main_window.h"
#include "launcher/preset_selector.h"
#include "launcher/screenshot.h"
#include "launcher/texture_panel.h"
#include "launcher/wizard_host.h"
#include "mods/shared_settings.h"
#include "platform/console_attach.h"
#include "platform/gamepad_libraries.h"
#include "platform/log_output.h"
#include "platform/paths.h"
#include "setup/run_log.h"
#include "setup/support_report.h"
#include "setup/setup_headless.h"
#include "ui/item_log.h"
#include "ui/nav_restart.h"
#include "wizard/wizard.h"
#include "wizard/android_wizard.h"

namespace kvr {

namespace {

// The most one frame moves ImGui's clock: 20 frames a second.
constexpr float kLongestUiFrameSeconds = 0.05f;

ImFont* add_font_file(const std::string& path, float size) {
    // A missing file must fall back quietly; check first so that Debug builds
    // of ImGui do not assert on it.
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(path.c_str(), &info) || info.type != SDL_PATHTYPE_FILE) return nullptr;
    ImFontConfig cfg;
    cfg.Flags |= ImFontFlags_NoLoadError;
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size, &cfg);
}

bool is_input_event(Uint32 type) {
    return type != SDL_EVENT_POLL_SENTINEL;
}

// A mouse button held when the window is hidden never sees its release:
// the X server hands it elsewhere, and SDL and ImGui would take the button
// as held afterwards and swallow the next click. The server's own state is
// asked, so a stale one cannot hold starts back for good.
bool mouse_button_held() { return SDL_GetGlobalMouseState(nullptr, nullptr) != 0; }

int count_built(const std::vector<GameEntry>& games) {
    int n = 0;
    for (const auto& g : games) n += g.built() ? 1 : 0;
    return n;
}

}  // namespace

LauncherFonts load_fonts(const std::string& fonts_dir, float scale) {
    LauncherFonts f;
    ImFont* regular = add_font_file(fonts_dir + "LatoLatin-Regular.ttf", 22.0f * scale);
    ImFont* bold = add_font_file(fonts_dir + "LatoLatin-Bold.ttf", 34.0f * scale);
    ImFont* builtin = nullptr;
    if (!regular) {
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f * scale;
        builtin = ImGui::GetIO().Fonts->AddFontDefault(&cfg);
    }
    f.heading = bold ? bold : (regular ? regular : builtin);
    f.body = regular ? regular : (bold ? bold : builtin);
    f.heading_size = f.heading ? f.heading->LegacySize : 0.0f;
    return f;
}

void apply_style(float scale) {
    ImGui::StyleColorsDark();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 0.0f;
    s.FramePadding = ImVec2(14, 10);
    s.FrameRounding = 6.0f;
    s.ChildRounding = 8.0f;
    s.ItemSpacing = ImVec2(12, 12);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.06f, 0.07f, 0.11f, 1.0f);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.10f, 0.12f, 0.18f, 1.0f);
    s.Colors[ImGuiCol_Button] = ImVec4(0.15f, 0.35f, 0.75f, 1.0f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.22f, 0.45f, 0.90f, 1.0f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.12f, 0.28f, 0.62f, 1.0f);
    s.Colors[ImGuiCol_NavCursor] = ImVec4(0.95f, 0.75f, 0.20f, 1.0f);
    // A disabled button must not pass for a usable one, and nothing behind a
    // popup or an open combo list may show through it.
    s.DisabledAlpha = 0.4f;
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.09f, 0.14f, 1.0f);
    s.ScaleAllSizes(scale);
}

int launcher_main(int argc, char** argv) {
    log_output_install();  // first: the run log passes its lines on to it
    run_log_install();     // this run's log lines, for a support report
    Options options = parse_args(argc, argv);
    if (options.help || options.version) {
        attach_parent_console();  // a Windows window program has no console of its own
        std::fputs(options.help ? usage_text().c_str() : version_text().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (options.setup || options.setup_android) return run_console_mode(options);
    log_unknown_options(options);

    // Video first, so that a missing display can be told apart from the rest.
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("kvr-collection: SDL_Init: %s", SDL_GetError());
        SDL_Log("kvr-collection: keine Anzeige gefunden. Das Fenster braucht eine grafische Sitzung; "
                "ohne sie baut --setup die Spiele in der Konsole (--help zeigt alle Optionen).");
        return 1;
    }
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
        SDL_Log("kvr-collection: SDL_Init: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    keep_gamepad_libraries_loaded();  // SDL_Quit must not unload them (Wine crashes then)

    const LauncherFolders folders = derive_folders(base_folder(), options);
    std::vector<GameEntry> games = scan_games(folders, options);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    // 960x600 at the display's scale, as far as the display has room for it.
    const SDL_DisplayID display = SDL_GetPrimaryDisplay();
    const float content_scale = SDL_GetDisplayContentScale(display);
    SDL_Rect usable{};
    const WindowSize room =
        SDL_GetDisplayUsableBounds(display, &usable) ? WindowSize{usable.w, usable.h} : WindowSize{};
    const WindowSize size = initial_window_size(content_scale > 0.0f ? content_scale : 1.0f, room);
    SDL_Window* window = SDL_CreateWindow("Kalvaro Collection", size.w, size.h, flags);
    if (!window) {
        SDL_Log("kvr-collection: Fenster: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // Where the platform knows the frame now (Windows), the title bar must
    // stay on the display too.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right)) {
        const WindowSize fitted = fit_with_frame(size, {left + right, top + bottom}, room);
        if (fitted.w != size.w || fitted.h != size.h) {
            SDL_SetWindowSize(window, fitted.w, fitted.h);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        SDL_Log("kvr-collection: Fenster: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_MakeCurrent(window, gl);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.IniFilename = nullptr;
    item_log_init();

    const float ds = SDL_GetWindowDisplayScale(window);
    const float scale = ds > 0.0f ? ds : 1.0f;
    const WindowSize minimum = minimum_window_size(scale, room);
    SDL_SetWindowMinimumSize(window, minimum.w, minimum.h);
    const LauncherFonts fonts = load_fonts(folders.fonts, scale);
    apply_style(scale);

    ImGui_ImplSDL3_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330");
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        report_note_gl_renderer(reinterpret_cast<const char*>(renderer));

    HomeState home;
    home.selected = first_built_game(games);

    PresetState presets;
    presets_load(presets, games);
    presets_refresh(presets, folders.config);
    TextureImport tex;
    texture_refresh(tex, games);

    WizardContext context{folders.project, folders.launcher_exe, window, scale};
    Wizard wizard;
    AndroidWizard android;

    // The first screen, rules in this order:
    //   1. --autostart: the queue is built and the home screen shows (no log line);
    //   2. --android-page 1..3: the Android wizard opens, at that page;
    //      when it declines (no game set up), the home screen shows;
    //   3. a game is built and no --setup-page: the home screen, logged;
    //   4. otherwise the PC setup wizard opens and logs "Startseite: Assistent".
    bool quit_after_game = options.quit_after_game;
    AutostartQueue queue;
    const int built = count_built(games);
    if (!options.autostart.empty()) {
        queue = autostart_start(options.autostart, games, quit_after_game);
    } else if (options.android_page >= 1 && options.android_page <= 3) {
        android_open(android, context);
        if (!android.active)
            SDL_Log("kvr-collection: Android: kein Spiel eingerichtet");
        else if (options.android_page > 1)
            android_goto(android, static_cast<AndroidStep>(options.android_page - 1));
    } else if (!wizard_first_screen(built, options.setup_page)) {
        SDL_Log("kvr-collection: Startseite: %d Spiel%s", built, built == 1 ? "" : "e");
    } else {
        wizard_open_at_start(wizard, context, options.setup_page);
    }

    GameRunHooks run_hooks;
    // The shared settings travel into the game before it starts and back out
    // after it ended; a preset picked inside the game then shows here.
    run_hooks.before = [&](const GameEntry& g) { shared_settings_apply(folders.config, g.dir); };
    run_hooks.after = [&](const GameEntry& g) {
        shared_settings_collect(folders.config, g.dir);
        presets_refresh(presets, folders.config);
    };

    HomeHooks home_hooks;
    bool busy = false;  // the texture panel's busy condition of the current frame
    home_hooks.card_row = [&](int i) { texture_draw_row(tex, i, busy); };
    home_hooks.after_cards = [&] {
        texture_draw_popups(tex, games, window);
        texture_draw_status(tex);
        presets_draw(presets, folders.config, scale);
    };
    home_hooks.action_row_end = [&] {
        if (wizard_home_button(!folders.project.empty(), busy)) wizard_open(wizard, context, true);
    };

    FramePacing pacing;
    if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window)))
        pacing.frame_ns = frame_ns_for_rate(mode->refresh_rate);

    int frames = 0;
    bool first_pass = true;
    uint64_t shot_at = 0;
    bool shot_done = false;
    const int shot_after_runs = shot_after_runs_from_env();
    int runs_ended = 0;

    while (home.running) {
        // Nothing changes: sleep on the event queue instead of drawing. Frame
        // waits (a pending or queued start) and a due screenshot count drawn
        // frames, so they keep the loop at full rate.
        const bool shot_pending = !options.shot.empty() && !shot_done;
        const bool work = shot_pending || io.WantTextInput || schedule_pending(queue, home.launch_request) ||
                          texture_busy(tex) || android_busy(android) || (wizard.active && wizard_busy(wizard));
        if (frames > 0 && pacing_idle(pacing, SDL_GetTicks(), work))
            SDL_WaitEventTimeout(nullptr, static_cast<Sint32>(pacing.idle_frame_ms));
        const uint64_t frame_start = SDL_GetTicksNS();

        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            ImGui_ImplSDL3_ProcessEvent(&ev);
            if (is_input_event(ev.type)) pacing.last_input_ms = SDL_GetTicks();
            if (event_ends_loop(ev, SDL_GetWindowID(window))) home.running = false;
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        // ImGui times a double click (and the browser its type-ahead) on its
        // own clock, which moves by each frame's length. Where frames are slow
        // (software GL on a busy machine) the two presses of a double click
        // land in frames more than the double-click time apart; a slow frame
        // counts as a short one, so such gestures are measured in frames there.
        io.DeltaTime = std::min(io.DeltaTime, kLongestUiFrameSeconds);
        ImGui::NewFrame();
        main_window_begin(scale);
        // One screen per frame: the Android wizard when active, else the PC
        // wizard when active, else the home screen.
        if (android.active) {
            // Leaving it returns to the home screen; the games are not rescanned.
            if (android_draw(android, fonts.heading)) {
                android_shutdown(android);
                android.active = false;
            }
        } else if (wizard.active) {
            if (wizard_screen(wizard, fonts.heading, count_built(games) > 0))
                wizard_close(wizard, games, folders, options, home, tex, presets);
        } else {
            // The texture bookkeeping draws nothing; it runs first so that the
            // whole screen sees this frame's busy condition.
            busy = texture_frame(tex, games);
            const HomeView view{fonts.heading, fonts.heading_size, scale, busy};
            for (const HomeEvent& e : home_draw(home, games, view, home_hooks)) home_apply(home, e, games, busy);
        }
        // The wizard's file browser counts as its disc page: it hands the
        // cursor back to the box it was opened from by itself.
        nav_restart(android.active  ? 10 + static_cast<int>(android.step)
                    : wizard.active ? 1 + static_cast<int>(wizard.step)
                                    : 0);
        main_window_end();
        ImGui::Render();
        item_log_frame();

        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.06f, 0.07f, 0.11f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        if (first_pass) {
            first_pass = false;
            shot_at = shot_due_ms(SDL_GetTicks(), options.shot_delay);
        }
        if (shot_falls_due(!options.shot.empty() && runs_ended >= shot_after_runs, shot_done, frames, SDL_GetTicks(),
                           shot_at)) {
            shot_done = true;
            const bool ok = write_shot(window, options.shot);
            SDL_Log("kvr-collection: Screenshot %s %s", options.shot.c_str(), ok ? "ok" : "FEHLER");
        }

        SDL_GL_SwapWindow(window);
        frames += 1;

        // A start after the swap, so that the frame before it is on screen.
        // Once the user has asked to quit, nothing new is started; a double
        // click starts the game once the button is up again.
        const bool held_back = schedule_pending(queue, home.launch_request) &&
                               (texture_import_running(tex) || mouse_button_held());
        if (home.running && schedule_step(queue, home.launch_request, frames, held_back)) {
            const GameEntry& entry = games[static_cast<size_t>(home.launch_request)];
            const GameRunResult run = run_game(window, entry, options.game_args, run_hooks);
            runs_ended += 1;
            if (run.quit_requested) break;
            forget_held_input();
            home_after_run(home, entry, run);
            home.launch_request = -1;
            if (stop_after_run(quit_after_game, queue)) home.running = false;
            // Back from the game: draw at full rate, as after input.
            pacing.last_input_ms = SDL_GetTicks();
            continue;
        }

        if (const uint64_t rest = pacing_rest_ns(pacing, frame_start, SDL_GetTicksNS())) SDL_DelayPrecise(rest);
    }

    texture_shutdown(tex);
    // The setup wizards are shut down here, after the texture worker: the PC
    // wizard first (a running build is stopped and waited for), then the
    // Android wizard.
    wizard_shutdown(wizard);
    android_shutdown(android);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DestroyContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace kvr
