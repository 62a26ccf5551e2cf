#pragma once
// Names of the project folder R and of a game folder G that the system and
// the build scripts share. Paths are relative, with "/" separators.

namespace kvr::layout {

// Project folder R
inline constexpr const char* kBuildAllScript = "tools/build_all.py";    // marks a project folder
inline constexpr const char* kToolsScript = "tools/kvr_tools.py";       // tool check, toolchain
inline constexpr const char* kAndroidScript = "tools/kvr_android.py";   // Android tools and APK
inline constexpr const char* kVelkorCli = "velkor/velkor_cli.py";       // disc check
inline constexpr const char* kGamesFolder = "games";                    // games/<id>/game.toml, build trees
inline constexpr const char* kGameToml = "game.toml";
inline constexpr const char* kBuildRelease = "build-release";
inline constexpr const char* kBuildDev = "build-dev";
inline constexpr const char* kBuildAndroid = "build-release-android-arm64";
inline constexpr const char* kPlay = "play";                            // install folder of the scripts
inline constexpr const char* kPlayGames = "play/games";                 // play/games/<id>/
inline constexpr const char* kPlayConfig = "play/config";               // shared settings
inline constexpr const char* kSetupLog = "play/setup.log";
inline constexpr const char* kAndroidOut = "play/android";              // build.log, the APK
inline constexpr const char* kAndroidBuildLog = "play/android/build.log";
inline constexpr const char* kApkName = "KVR-Collection.apk";
inline constexpr const char* kToolsPython = ".tools/python";
inline constexpr const char* kToolsDownload = ".tools/download";      // Python archive while it is fetched
inline constexpr const char* kToolsAndroid = ".tools/android";
inline constexpr const char* kWriteTest = ".kvr-write-test";

// Game folder G
inline constexpr const char* kDiscCfg = "disc.cfg";
inline constexpr const char* kModState = "mods/state.toml";
inline constexpr const char* kTexturePacks = "mods/texture-packs";      // + "/" + serial
inline constexpr const char* kPackReplacements = "replacements";
inline constexpr const char* kPackConfig = "config.yaml";
inline constexpr const char* kPackDumps = "dumps";                      // never touched by the launcher
inline constexpr const char* kPackStaging = "replacements.import-tmp";   // a running import's new images
inline constexpr const char* kPackOldReplacements = "replacements.old";  // the previous images during the swap
inline constexpr const char* kPackNewConfig = "config.yaml.new";         // a running import's config.yaml
inline constexpr const char* kPackOldConfig = "config.yaml.old";         // the previous config.yaml during the swap
inline constexpr const char* kBundledHdTextures = "mods/bundled/psx.enhancement.hd-textures";
inline constexpr const char* kGraphicsPresets = "graphics_presets.toml";
inline constexpr const char* kSettingsToml = "settings.toml";
inline constexpr const char* kInputIni = "input.ini";
inline constexpr const char* kKeybindsIni = "keybinds.ini";

}  // namespace kvr::layout
