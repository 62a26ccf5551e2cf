/*
 * Builds a list of sample packs as plain data, each with entry names on one side and either copies
 * or an error message on the other. The parallel import test turns the names into a ZIP, and into
 * a folder where the file system can hold them, and fills them with generated bytes. From the
 * expected side it reads only whether the copy list is empty, and takes that as failure. It also
 * demands at least ten layouts that work as folders, so removing rows or making their names
 * unusual can break it.
 */
#pragma once
// The table of pack layouts and the plan each one gets: the plan's own test
// checks the plans, the import's tests import every layout.
#include <string>
#include <vector>

#include "mods/texture_pack_rules.h"

namespace kvr::test {

// A row either succeeds, with copies and an empty `error`, or fails, with no copies and a message;
// one bad name fails the whole pack, even beside a good `ok.png`.
struct PlanCase {
    // Goes into the test trace, so a failure names its row.
    const char* what;
    // Order matters: with equally deep `replacements` folders the first name decides, and of
    // several bad names the first is reported. A trailing "/" makes the import test create a
    // directory instead of a file.
    std::vector<std::string> names;
    // Each pair is the source name exactly as in `names`, backslashes included, then the cleaned
    // "/"-separated target in the pack folder.
    std::vector<PackCopy> expected;  // empty: the plan fails with `error`
    std::string error;
};

// Also expected when a pack holds only a `config.yaml` and images under `dumps/`, since neither
// counts as a pack image.
inline const char* const kNoImages = "Das Paket enthält keine Bilder (png, jpg, webp).";

inline std::vector<PlanCase> plan_cases() {
    // Two spellings below are deliberate. The NUL name is joined from a `std::string` and a char,
    // because a plain literal would end at the NUL. The C1 name is split after `\x9b`, because a
    // hex escape takes every hex digit that follows and would swallow the 2 of `2J`.
    return {
        {"serial folder layout",
         {"SLES-04417/", "SLES-04417/replacements/", "SLES-04417/replacements/a.png",
          "SLES-04417/replacements/ui/b.webp", "SLES-04417/config.yaml", "SLES-04417/dumps/c.png"},
         {{"SLES-04417/replacements/a.png", "replacements/a.png"},
          {"SLES-04417/replacements/ui/b.webp", "replacements/ui/b.webp"},
          {"SLES-04417/config.yaml", "config.yaml"}},
         ""},
        {"loose images in one enclosing folder",
         {"MyPack/a.png", "MyPack/sub/b.jpeg", "MyPack/dumps/c.png", "MyPack/config.yaml"},
         {{"MyPack/a.png", "replacements/a.png"},
          {"MyPack/sub/b.jpeg", "replacements/sub/b.jpeg"},
          {"MyPack/config.yaml", "config.yaml"}},
         ""},
        {"loose images at the top, macOS litter",
         {"a.png", "readme.txt", "__MACOSX/MyPack/._a.png", "sub/._b.png"},
         {{"a.png", "replacements/a.png"}},
         ""},
        {"Windows separators keep the source", {"pack\\replacements\\a.png"},
         {{"pack\\replacements\\a.png", "replacements/a.png"}}, ""},
        {"dot and empty segments are dropped", {"./replacements//a.png"},
         {{"./replacements//a.png", "replacements/a.png"}}, ""},
        {"shallowest replacement folder wins", {"X/replacements/a.png", "replacements/b.png"},
         {{"replacements/b.png", "replacements/b.png"}}, ""},
        {"first name at the best depth fixes the prefix",
         {"A/replacements/a.png", "B/replacements/b.png", "A/config.yaml", "B/config.yaml"},
         {{"A/replacements/a.png", "replacements/a.png"}, {"A/config.yaml", "config.yaml"}}, ""},
        {"two top folders: nothing stripped", {"A/a.png", "B/b.png"},
         {{"A/a.png", "replacements/A/a.png"}, {"B/b.png", "replacements/B/b.png"}}, ""},
        {"top image next to a folder: nothing stripped", {"a.png", "P/b.png"},
         {{"a.png", "replacements/a.png"}, {"P/b.png", "replacements/P/b.png"}}, ""},
        {"enclosing folder compared case-sensitively", {"P/a.png", "p/b.png"},
         {{"P/a.png", "replacements/P/a.png"}, {"p/b.png", "replacements/p/b.png"}}, ""},
        {"dumps at the top level only is skipped", {"dumps/a.png", "x/dumps/b.png", "DUMPS"},
         {{"x/dumps/b.png", "replacements/x/dumps/b.png"}}, ""},
        {"folder name case, loose images beside it ignored",
         {"Pack/REPLACEMENTS/a.PNG", "Pack/Replacements/b.JPEG", "Pack/c.png", "Pack/CONFIG.YAML",
          "Pack/replacements/config.yaml", "Other/replacements/d.png"},
         {{"Pack/REPLACEMENTS/a.PNG", "replacements/a.PNG"},
          {"Pack/Replacements/b.JPEG", "replacements/b.JPEG"},
          {"Pack/CONFIG.YAML", "config.yaml"}},
         ""},
        {"a file named replacements is no folder", {"replacements", "a.png"},
         {{"a.png", "replacements/a.png"}}, ""},
        {"other formats are no images", {"a.gif", "b.bmp", "c.dds", "d.jpg"}, {{"d.jpg", "replacements/d.jpg"}}, ""},
        {"config only in a nested folder without replacements is ignored", {"a.png", "x/config.yaml", "config.yaml"},
         {{"a.png", "replacements/a.png"}, {"config.yaml", "config.yaml"}}, ""},
        {"non-ASCII bytes compared exactly", {"\xC3\x9C/replacements/\xC3\xA4.png", "\xC3\xBC/replacements/b.png"},
         {{"\xC3\x9C/replacements/\xC3\xA4.png", "replacements/\xC3\xA4.png"}}, ""},
        {"parent segment", {"ok.png", "a/../b.png", "/x.png"}, {}, "Unzulässiger Pfad im Paket: a/../b.png"},
        {"drive letter", {"C:/x.png"}, {}, "Unzulässiger Pfad im Paket: C:/x.png"},
        {"absolute", {"/x.png"}, {}, "Unzulässiger Pfad im Paket: /x.png"},
        {"backslash absolute", {"\\x.png"}, {}, "Unzulässiger Pfad im Paket: \\x.png"},
        {"colon in a segment", {"a/b:c.png"}, {}, "Unzulässiger Pfad im Paket: a/b:c.png"},
        {"backslash parent", {"a\\..\\b.png"}, {}, "Unzulässiger Pfad im Paket: a\\..\\b.png"},
        // Control characters: NUL would cut the name short on disk, escapes
        // would reach file names and logs; the message writes them out.
        {"NUL", {std::string("replacements/ab") + '\0' + "cd.png"}, {}, "Unzulässiger Pfad im Paket: replacements/ab\\x00cd.png"},
        {"escape sequence", {"a\x1b]0;title\x07.png"}, {}, "Unzulässiger Pfad im Paket: a\\x1B]0;title\\x07.png"},
        {"C1 control in UTF-8", {"a\xc2\x9b" "2J.png"}, {}, "Unzulässiger Pfad im Paket: a\\u009B2J.png"},
        {"no names", {}, {}, kNoImages},
        {"only directories", {"a/", "b/c/"}, {}, kNoImages},
        {"replacement folder without images",
         {"P/replacements/readme.txt", "P/dumps/x.png", "P/config.yaml"}, {}, kNoImages},
    };
}

}  // namespace kvr::test
