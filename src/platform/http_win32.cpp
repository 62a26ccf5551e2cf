// WinHTTP behind http.h. WinHTTP follows redirects itself (not from https
// down to http) and takes the proxy from the system's automatic
// configuration. It runs in its asynchronous mode: every step completes in a
// status callback on one of WinHTTP's threads, while the calling thread waits
// for it, asking keep_going in between, and calls the handlers. To stop, it
// closes the request handle, the documented way to abandon a request that
// waits on a silent server, and returns without waiting for WinHTTP to wind
// the request down: what the callback needs lives until WinHTTP's last call
// for the handle.
#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// One step's completion, handed from WinHTTP's callback to the waiting thread.
// One step is in flight at a time, so one slot suffices.
struct Completion {
    enum class Kind { none, sent, headers, available, read, error };
    std::mutex mutex;
    std::condition_variable changed;
    Kind kind = Kind::none;
    DWORD bytes = 0;  // available, read
    DWORD api = 0;    // error: the call that failed (API_READ_DATA, ...)
    DWORD code = 0;   // error: its error number
    std::vector<char> buffer = std::vector<char>(kHttpMaxPiece);  // WinHTTP writes into it until the read completes

    void post(Kind k, DWORD n = 0, DWORD a = 0, DWORD c = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        kind = k;
        bytes = n;
        api = a;
        code = c;
        changed.notify_all();
    }
};

// The request's context value: owned by WinHTTP from the moment it is set
// until the handle's last callback.
using Keep = std::shared_ptr<Completion>;

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* keep = reinterpret_cast<Keep*>(context);
    if (keep == nullptr) return;
    Completion& c = **keep;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE: c.post(Completion::Kind::sent); break;
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: c.post(Completion::Kind::headers); break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            c.post(Completion::Kind::available, *static_cast<const DWORD*>(info));
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: c.post(Completion::Kind::read, length); break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const auto* r = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
            c.post(Completion::Kind::error, 0, static_cast<DWORD>(r->dwResult), r->dwError);
            break;
        }
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: delete keep; break;
        default: break;
    }
}

// The request handle, closed on every way out of http_get.
class Request {
public:
    explicit Request(HINTERNET h) : h_(h) {}
    ~Request() {
        if (h_ != nullptr) WinHttpCloseHandle(h_);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    HINTERNET get() const { return h_; }

private:
    HINTERNET h_;
};

// Waits for the completion of the step in flight, asking keep_going every
// kHttpAskEveryMs. False when the transfer is to stop.
bool wait_step(Completion& c, const HttpHandlers& h, Completion::Kind& kind, DWORD& bytes, DWORD& api, DWORD& code) {
    const auto every = std::chrono::milliseconds(kHttpAskEveryMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(c.mutex);
            if (c.changed.wait_for(lock, every, [&] { return c.kind != Completion::Kind::none; })) {
                kind = c.kind;
                bytes = c.bytes;
                api = c.api;
                code = c.code;
                c.kind = Completion::Kind::none;
                return true;
            }
        }
        if (h.keep_going && !h.keep_going()) return false;
    }
}

HttpResult step_failed(DWORD api, DWORD code) {
    if (api == API_READ_DATA || api == API_QUERY_DATA_AVAILABLE) return {HttpStep::Read, code};
    return {is_connect_error(code) ? HttpStep::Connect : HttpStep::Send, code};
}

}  // namespace

HttpResult http_get(const std::string& url, const HttpHandlers& handlers) {
    Target t;
    if (!crack(url, t)) return {HttpStep::Url, 0};

    const std::wstring agent = win32::widen(kHttpUserAgent);
    Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    // Before Windows 8.1 there is no automatic proxy type; the configured
    // default proxy is the closest.
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER)
        session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return fail(HttpStep::Session);

    Handle connection(WinHttpConnect(session.get(), t.host.c_str(), t.port, 0));
    if (!connection) return fail(HttpStep::Connect);

    Request request(WinHttpOpenRequest(connection.get(), L"GET", t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, t.https ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return fail(HttpStep::Request);

    auto completion = std::make_shared<Completion>();
    auto* keep = new Keep(completion);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(keep);
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        const HttpResult r = fail(HttpStep::Request);
        delete keep;
        return r;
    }
    // From here on the closing of the request frees `keep`.
    if (WinHttpSetStatusCallback(request.get(), on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return fail(HttpStep::Request);

    Completion& c = *completion;
    Completion::Kind kind = Completion::Kind::none;
    DWORD bytes = 0, api = 0, code = 0;
    auto next = [&] { return wait_step(c, handlers, kind, bytes, api, code); };

    // WinHTTP connects inside the send; a host that cannot be reached shows up here.
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context)) {
        const DWORD e = GetLastError();
        return {is_connect_error(e) ? HttpStep::Connect : HttpStep::Send, static_cast<std::uint32_t>(e)};
    }
    if (!next()) return {HttpStep::Stopped, 0};
    if (kind == Completion::Kind::error) return step_failed(api, code);
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return fail(HttpStep::Send);
    if (!next()) return {HttpStep::Stopped, 0};
    if (kind == Completion::Kind::error) return step_failed(api, code);

    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(HttpStep::Send);
    response.status = static_cast<long>(status);

    wchar_t length_text[32] = {};  // 64 bytes
    size = sizeof(length_text) - sizeof(wchar_t);
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &size, WINHTTP_NO_HEADER_INDEX))
        response.has_length =
            parse_length(std::wstring_view(length_text, size / sizeof(wchar_t)), response.content_length);
    // With a Transfer-Encoding WinHTTP reads the body chunked; a Content-Length
    // beside it means nothing (HTTP/1.1).
    wchar_t encoding[64] = {};
    size = sizeof(encoding) - sizeof(wchar_t);
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_TRANSFER_ENCODING, WINHTTP_HEADER_NAME_BY_INDEX, encoding,
                            &size, WINHTTP_NO_HEADER_INDEX) ||
        GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        response.has_length = false;
    if (!response.has_length) response.content_length = 0;

    if (!handlers.on_response || !handlers.on_response(response)) return {HttpStep::Stopped, 0};

    // What has arrived is read at once: a read for a whole buffer would wait
    // until it is full, and a slow server's first bytes would show no progress.
    for (;;) {
        if (!WinHttpQueryDataAvailable(request.get(), nullptr)) return fail(HttpStep::Read);
        if (!next()) return {HttpStep::Stopped, 0};
        if (kind == Completion::Kind::error) return step_failed(api, code);
        if (bytes == 0) break;
        const DWORD want = bytes < c.buffer.size() ? bytes : static_cast<DWORD>(c.buffer.size());
        if (!WinHttpReadData(request.get(), c.buffer.data(), want, nullptr)) return fail(HttpStep::Read);
        if (!next()) return {HttpStep::Stopped, 0};
        if (kind == Completion::Kind::error) return step_failed(api, code);
        if (bytes == 0) break;
        if (!handlers.on_body || !handlers.on_body(c.buffer.data(), bytes)) return {HttpStep::Stopped, 0};
    }
    return {HttpStep::Done, 0};
}

}  // namespace kvr
