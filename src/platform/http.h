#pragma once
// One HTTP(S) GET, streamed. The platform's client (libcurl on POSIX, WinHTTP
// on Windows) fetches the URL with our user agent and the system's proxy
// settings, follows redirects the way that client does by default, hands the
// final response's status and length to the caller and then the body in
// pieces. It reports which step failed and the client's own error number;
// the German texts for the user are made by the caller (download/), never
// here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kvr {

/// User agent sent with every request.
inline constexpr const char* kHttpUserAgent = "kvr-collection";
/// Largest body piece handed to HttpHandlers::on_body.
inline constexpr std::size_t kHttpMaxPiece = 65536;

/// Where a transfer ended. Every step but Done, Url and Stopped carries the
/// client's error number in HttpResult::error_code.
enum class HttpStep {
    Done,     ///< the body ended without a transport error (it may still be shorter than its Content-Length: the caller compares)
    Url,      ///< the URL could not be split into scheme, host, port and path (host at most 256, path at most 2,048 characters)
    Session,  ///< the client session could not be opened
    Connect,  ///< the connection to the host failed (name lookup, TCP, TLS handshake, proxy)
    Request,  ///< the GET request could not be created
    Send,     ///< sending the request or receiving the response headers failed (also: too many redirects)
    Read,     ///< reading the body failed after the response had been delivered
    Stopped,  ///< a handler returned false; the transfer was abandoned
};

/// The final response, after the client followed any redirects.
struct HttpResponse {
    long status = 0;                   ///< numeric status code, e.g. 200, 404
    bool has_length = false;           ///< a Content-Length header was sent and parsed
    std::uint64_t content_length = 0;  ///< its value when has_length, else 0
};

struct HttpHandlers {
    /// Called exactly once per transfer that reaches a final response, before
    /// any body piece. Return false to stop (e.g. for a status other than 200).
    std::function<bool(const HttpResponse&)> on_response;
    /// Called for each body piece of 1 to kHttpMaxPiece bytes, in order.
    /// Return false to stop (write failure, cancel).
    std::function<bool(const char* data, std::size_t size)> on_body;
    /// Asked every kHttpAskEveryMs or so for as long as the transfer runs,
    /// also while it waits on a server that sends nothing at all. Return
    /// false to stop: the transfer then ends within about that time with step
    /// Stopped. May be empty.
    std::function<bool()> keep_going;
};

/// How often HttpHandlers::keep_going is asked.
inline constexpr int kHttpAskEveryMs = 50;

struct HttpResult {
    HttpStep step = HttpStep::Done;
    std::uint32_t error_code = 0;  ///< client error number for Session..Read; 0 otherwise
};

/// GETs `url` (UTF-8, "http://" or "https://") and streams the response to
/// `handlers` on the calling thread. Blocks until the body ended, a step
/// failed or a handler stopped it; all client handles are closed on return.
/// Guarantees: step Done means on_response was called and returned true and
/// every body piece was accepted; a truncated body whose length was unknown
/// (e.g. a cut chunked transfer) is a Read failure, not Done. A response
/// with a Transfer-Encoding is read by it (chunked) and reports no length,
/// whatever Content-Length it also carries, as HTTP/1.1 says. Timeouts follow
/// the Windows client's defaults (connect 60 s, no data for 30 s).
/// Thread-safe: no shared state between calls.
HttpResult http_get(const std::string& url, const HttpHandlers& handlers);

}  // namespace kvr
