// WinHTTP behind http.h, synchronous, on the calling thread. WinHTTP follows
// redirects itself (not from https down to http) and takes the proxy from the
// system's automatic configuration.
#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/win32_text.h"

namespace kvr {
namespace {

// Counted in UTF-16 units, like the lengths WinHTTP reports; a URL beyond either limit is refused
// in crack and ends as HttpStep::Url.
constexpr DWORD kMaxHost = 256;
constexpr DWORD kMaxPath = 2048;

struct HandleCloser {
    void operator()(void* h) const {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Target {
    bool https = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query, as sent in the request line
};

// Splits the URL into what the connection and the request line need. With port 8443, path "/x" and
// query "?y=1", t gets port 8443 and path "/x?y=1". On false, t is unchanged.
bool crack(const std::string& url, Target& t) {
    const std::wstring wide = win32::widen(url);
    if (wide.empty()) return false;
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof(uc);
    // Non-zero lengths with null buffers: WinHTTP points into `wide`.
    uc.dwSchemeLength = static_cast<DWORD>(-1);
    uc.dwHostNameLength = static_cast<DWORD>(-1);
    uc.dwUrlPathLength = static_cast<DWORD>(-1);
    uc.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &uc)) return false;
    if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) return false;
    if (uc.lpszHostName == nullptr || uc.dwHostNameLength == 0 || uc.dwHostNameLength > kMaxHost) return false;
    // One limit covers path and query together: 2000 + 48 units pass, 2000 + 49 do not.
    if (uc.dwUrlPathLength + uc.dwExtraInfoLength > kMaxPath) return false;
    t.https = uc.nScheme == INTERNET_SCHEME_HTTPS;
    // The component pointers are not null-terminated at their ends and die with `wide`, so each
    // part is copied by its length.
    t.host.assign(uc.lpszHostName, uc.dwHostNameLength);
    // Without a port in the URL, WinHTTP fills in the scheme's default, 80 or 443.
    t.port = uc.nPort;
    if (uc.lpszUrlPath != nullptr) t.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
    if (uc.lpszExtraInfo != nullptr) t.path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
    // A request target must begin with a slash: an empty path becomes "/", and "?a=1" becomes
    // "/?a=1".
    if (t.path.empty() || t.path[0] != L'/') t.path.insert(0, 1, L'/');
    return true;
}

// Errors of the send step that are really about reaching the host.
bool is_connect_error(DWORD e) {
    switch (e) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
        case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
        case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
            return true;
        default:
            return false;
    }
}

// Accepts plain decimal digits only, so "", "-1" and "12a" give false. A value above 2^64-1 also
// gives false, because from_chars reports it as out of range and leaves n as it was.
bool parse_length(std::wstring_view text, std::uint64_t& n) {
    std::string digits;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        // Lossless, since the check above leaves only 0 to 9; the copy is needed because
        // from_chars does not read wchar_t.
        digits.push_back(static_cast<char>(c));
    }
    if (digits.empty()) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size();
}

// Call this directly after the failing call, as another API call may overwrite the error code. In
// a return statement it runs before the handles are closed.
HttpResult fail(HttpStep step) { return {step, static_cast<std::uint32_t>(GetLastError())}; }

}  // namespace

// Done means the whole exchange ran, whatever the HTTP status: a 404 also reaches on_response and
// then delivers its body. Stopped comes from a handler and carries error code 0.
HttpResult http_get(const std::string& url, const HttpHandlers& handlers) {
    Target t;
    if (!crack(url, t)) return {HttpStep::Url, 0};

    const std::wstring agent = win32::widen(kHttpUserAgent);
    Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    // Before Windows 8.1 there is no automatic proxy type; the configured
    // default proxy is the closest.
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER)
        session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail(HttpStep::Session);

    Handle connection(WinHttpConnect(session.get(), t.host.c_str(), t.port, 0));
    if (!connection) return fail(HttpStep::Connect);

    Handle request(WinHttpOpenRequest(connection.get(), L"GET", t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, t.https ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return fail(HttpStep::Request);

    // WinHTTP connects inside the send; a host that cannot be reached shows up here.
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        // Read once, before anything else can change it: the same code picks the step and is
        // reported.
        const DWORD e = GetLastError();
        return {is_connect_error(e) ? HttpStep::Connect : HttpStep::Send, static_cast<std::uint32_t>(e)};
    }

    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(HttpStep::Send);
    response.status = static_cast<long>(status);

    wchar_t length_text[32] = {};  // 64 bytes
    // The size is in bytes and keeps one character back: 64 - 2 = 62 bytes. On success it becomes
    // the text's length without the terminator, so "1234" gives 8 bytes, or 4 characters.
    size = sizeof(length_text) - sizeof(wchar_t);
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &size, WINHTTP_NO_HEADER_INDEX))
        response.has_length = parse_length(std::wstring_view(length_text, size / sizeof(wchar_t)),
                                           response.content_length);
    // Keeps the pair consistent for on_response: without a usable length, content_length is 0.
    if (!response.has_length) response.content_length = 0;

    // Runs once, before any body byte is read; a missing handler counts as a refusal.
    if (!handlers.on_response || !handlers.on_response(response)) return {HttpStep::Stopped, 0};

    std::vector<char> buffer(kHttpMaxPiece);
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
            return fail(HttpStep::Read);
        // A successful read of zero bytes marks the end of the body.
        if (got == 0) break;
        // The next read overwrites the buffer, so a piece is valid only during this call. With an
        // empty body on_body is never needed, and the result is still Done.
        if (!handlers.on_body || !handlers.on_body(buffer.data(), got)) return {HttpStep::Stopped, 0};
    }
    return {HttpStep::Done, 0};
}

}  // namespace kvr
