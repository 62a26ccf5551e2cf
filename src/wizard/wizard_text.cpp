/*
 * Turns byte counts and URLs into short display texts, with source_of building on host_of.
 */
#include "wizard/wizard_text.h"

#include <cstdio>

namespace kvr {

std::string size_text(std::int64_t bytes) {
    if (bytes < 1) return "Größe unbekannt";
    char buf[32];
    // 11,400,000 bytes become "11 MB", while 499,999 round down to "0 MB".
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1e6);
    // Rounded to whole megabytes a small download would read "0 MB".
    if (std::string(buf) == "0 MB") return "< 1 MB";
    return buf;
}

std::string host_of(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t begin = scheme + 3;
    const std::size_t end = url.find('/', begin);
    return url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string source_of(const std::string& url) {
    const std::string host = host_of(url);
    return host.empty() ? "lokale Datei" : host;
}

}  // namespace kvr
