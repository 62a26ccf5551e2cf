#pragma once
// The system's reason for a failed file operation, in German for the user.
// Messages name the item and then the reason ("Datei lässt sich nicht
// schreiben: <path> (kein Speicherplatz frei)"); the system's own (English)
// text goes to the log next to it, so a support request still shows it.
#include <string>
#include <system_error>

namespace kvr {

/// German text for the reason of a failed file operation: the common causes
/// by name, anything else as "Systemfehler <number>".
std::string file_error_text(const std::error_code& ec);

/// The error of a source that is no ordinary file (a FIFO, a device, a
/// folder, a link where none may be): reading it could block or mean nothing.
std::error_code not_a_regular_file_error();

/// `text` + `path` + " (" + German reason + ")" for the user; logs the same
/// with the system's own text (SDL log). Returns the message.
std::string file_error_message(const std::string& text, const std::string& path, const std::error_code& ec);

/// The portable condition of a system error code (Windows' own codes mapped
/// by hand: the standard library of the Windows build does not). Internal to
/// the platform layer.
std::error_condition file_error_condition(const std::error_code& ec);

}  // namespace kvr
