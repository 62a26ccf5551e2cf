#pragma once
// A desktop shortcut to the launcher. Windows: the shell link
// "KVR Collection.lnk" on the user's desktop. Elsewhere: the freedesktop
// launcher file "KVR Collection.desktop" in the user's desktop folder.
#include <string>

namespace kvr {

/// Saves the shortcut to `exe` (UTF-8 path of the launcher; its folder is the
/// working folder) on the desktop, replacing one saved before. False on any
/// failure, without a message: no desktop folder, a path that a launcher
/// file cannot hold (a control character), a failed write.
bool create_shortcut(const std::string& exe);

/// The complete text of a Desktop Entry file that starts `exe`; `icon` may be
/// empty (then there is no "Icon=" line). Empty when `exe` or `icon` holds a
/// control character, which would end the value and start a key of its own.
std::string desktop_entry(const std::string& exe, const std::string& icon);

}  // namespace kvr
