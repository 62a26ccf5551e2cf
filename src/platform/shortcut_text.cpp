#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/shortcut.h"

namespace kvr {

namespace {

bool has_control_character(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return true;
    return false;
}

// A value of type string reads "\\" as one backslash (and "\s", "\n" ... as
// escapes), so every backslash that is meant literally is doubled.
std::string string_value(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The argument quoting inside Exec comes first (a backslash before " $ \ `,
// "%%" for a percent sign, which would else start a field code); the string
// escaping of the whole value is applied on top of it, so a literal
// backslash ends up as four.
std::string exec_argument(std::string_view exe) {
    std::string quoted;
    for (const char c : exe) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return '"' + string_value(quoted) + '"';
}

}  // namespace

std::string desktop_entry(const std::string& exe, const std::string& icon) {
    if (has_control_character(exe) || has_control_character(icon)) return {};
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Kalvaro Collection\n";
    text += "Comment=KVR und KVR 2, nativ gebaut aus der eigenen Disc\n";
    text += "Exec=" + exec_argument(exe) + "\n";
    text += "Path=" + string_value(path_utf8(fs_path(exe).parent_path())) + "\n";
    if (!icon.empty()) text += "Icon=" + string_value(icon) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;\n";
    return text;
}

}  // namespace kvr
