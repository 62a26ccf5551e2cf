#pragma once
// The embeddable Python that the setup provides below the project folder at
// .tools/python when no interpreter is found, and its installation from a
// downloaded archive. The download itself is fetch_python in
// download/setup_download.h.
#include <cstdint>
#include <string>

namespace kvr {

inline constexpr const char* kPythonVersion = "3.13.11";
/// Built-in download of the embeddable distribution for 64-bit Windows.
inline constexpr const char* kPythonUrl =
    "https://www.python.org/ftp/python/3.13.11/python-3.13.11-embed-amd64.zip";
/// SHA-256 of the archive at kPythonUrl (lower case; compared byte for byte).
inline constexpr const char* kPythonSha256 =
    "1ec066fb61ba5e8c73e29e048cd07c26850f74585e3a116005135b31b8004890";
/// Size of the archive at kPythonUrl, shown before a download; never compared.
inline constexpr std::uint64_t kPythonArchiveSize = 10927990;
/// Replaces kPythonUrl when set and not empty (any scheme download_file takes).
inline constexpr const char* kPythonUrlOverrideVar = "KVR_PYTHON_URL_OVERRIDE";
/// Archive name when the URL ends in "/".
inline constexpr const char* kPythonFallbackArchive = "python-embed.zip";
/// The interpreter inside the installation folder.
inline constexpr const char* kPythonExeName = "python.exe";

/// KVR_PYTHON_URL_OVERRIDE when set and not empty, else kPythonUrl.
std::string python_download_url();

/// True when root/.tools/python/python.exe is a regular file. A folder of that
/// name, or any error while asking, counts as absent.
bool python_present(const std::string& root);

/// Checks the archive's SHA-256 against `expected`, refuses unsafe entry names,
/// unpacks it (without "._pth" files) into target + ".new" and swaps that in
/// for `target` (the old one moves to target + ".old" meanwhile and is removed
/// afterwards). On any failure returns false with a German text in `error`,
/// leaves the previous installation at `target` and no staging folders.
bool install_python_zip(const std::string& archive, const std::string& expected,
                        const std::string& target, std::string& error);

}  // namespace kvr
