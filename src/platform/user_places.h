#pragma once
// Where a user keeps files: the places a file browser offers, and the home
// folder and user name that a support report hides.
#include <string>
#include <vector>

namespace kvr {

struct UserPlace {
    std::string label;  ///< German or the system's own (localised) folder name
    std::string path;   ///< "/" separated on POSIX; a drive root is "C:/"
};

/// The places that exist on this machine, in the order shown. POSIX: the
/// home folder, the desktop, download and documents folders the desktop
/// configures (asked from xdg-user-dir, without a shell; SDL's lookup when
/// the program is missing), /media, /run/media/<user>, /mnt and "/".
/// Windows: the profile folder, desktop, downloads and documents (known
/// folders) and every drive letter.
std::vector<UserPlace> user_places();

/// The user's home (profile) folder, "/" separated, without a trailing
/// separator; "" when unknown.
std::string home_folder();
/// The name the user logs in with; "" when unknown.
std::string user_name();

}  // namespace kvr
