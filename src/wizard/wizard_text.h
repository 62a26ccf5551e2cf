#pragma once
// Small texts of the wizard's pages.
#include <cstdint>
#include <string>

namespace kvr {

/// "Größe unbekannt" below 1 byte, "< 1 MB" for what rounds to none, else
/// whole decimal megabytes ("11 MB").
std::string size_text(std::int64_t bytes);

/// The host of a URL: after "://" up to the next "/"; a URL without "://" unchanged.
std::string host_of(const std::string& url);

/// Where a download comes from, for the pages: host_of, or "lokale Datei" for
/// a URL without a host (a file:// URL).
std::string source_of(const std::string& url);

}  // namespace kvr
