#pragma once
// UTF-8 checks for text from outside: file names (bytes on Linux), cue
// sheets, logs.
#include <string>
#include <string_view>

namespace kvr {

/// The bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool utf8_valid(std::string_view s);

/// The text for showing: well-formed sequences as they are, every byte that
/// does not start one becomes U+FFFD. Valid input comes back unchanged.
std::string utf8_display(std::string_view s);

}  // namespace kvr
