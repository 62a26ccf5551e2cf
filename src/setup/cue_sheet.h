#pragma once
// Reading a cue sheet the way the project's disc verifier does: its FILE
// lines name the track files in order, relative to the sheet's folder.
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

/// One FILE line of a cue sheet.
struct CueFile {
    std::string name;       ///< as the line writes it (UTF-8)
    std::string path;       ///< name joined to the sheet's folder, unless it is absolute
    int sector_bytes = 0;   ///< sector size of the file's first track (2352, 2048, ...); 0 when unknown
};

/// Longest cue sheet read; the verifier reads no more either.
inline constexpr std::size_t kCueMaxBytes = 1u << 20;

/// The FILE lines of the sheet text `text` (UTF-8 with or without a byte
/// order mark, else read as Latin-1), with paths joined to `folder`.
std::vector<CueFile> cue_parse(const std::string& text, const std::string& folder);

/// Reads and parses the sheet at `cue_path`. False with a German message
/// when it cannot be read or holds binary data (a renamed image).
bool cue_read(const std::string& cue_path, std::vector<CueFile>& files, std::string& error);

/// Last path element after "/" (or "\" on Windows paths).
std::string file_name_of(const std::string& path);
/// Everything before the last path element, without the separator ("" when none).
std::string folder_of(const std::string& path);
/// Lower-case extension with its dot (".cue"), "" when none.
std::string extension_of(const std::string& path);

}  // namespace kvr
