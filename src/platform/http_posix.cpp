// libcurl behind http.h. Proxies come from the environment (http_proxy,
// https_proxy, no_proxy), which is where POSIX systems keep them. Redirects
// are followed as WinHTTP does by default: up to 10, and never from https down
// to http. The transfer runs through the multi interface with a short wait,
// so that a cancel is seen within kHttpAskEveryMs also while the server sends
// nothing: left to itself, curl wakes only about once a second then.
//
// libcurl is opened on the first request, not linked: it and the thirty-odd
// libraries it pulls in (TLS, Kerberos, LDAP, ...) would otherwise be loaded
// and initialised before the first frame of every start, for a feature most
// starts never use.
#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>
#include <string_view>

namespace kvr {
namespace {

constexpr std::size_t kMaxHost = 256;
constexpr std::size_t kMaxPath = 2048;

using Clock = std::chrono::steady_clock;

// The libcurl functions used here, from the library opened at run time.
struct CurlApi {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
};

template <typename F>
bool resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Opens libcurl and initialises it once per process; null when it is not
// installed or too old (the URL API came with 7.62, curl_multi_poll with
// 7.66). The library stays open for the rest of the process.
const CurlApi* curl_api() {
    static std::once_flag once;
    static CurlApi api{};
    static bool ok = false;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return;
        ok = resolve(lib, "curl_global_init", api.global_init) && resolve(lib, "curl_easy_init", api.easy_init) &&
             resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
             resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
             resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
             resolve(lib, "curl_multi_init", api.multi_init) &&
             resolve(lib, "curl_multi_add_handle", api.multi_add_handle) &&
             resolve(lib, "curl_multi_remove_handle", api.multi_remove_handle) &&
             resolve(lib, "curl_multi_perform", api.multi_perform) &&
             resolve(lib, "curl_multi_poll", api.multi_poll) &&
             resolve(lib, "curl_multi_info_read", api.multi_info_read) &&
             resolve(lib, "curl_multi_cleanup", api.multi_cleanup) && resolve(lib, "curl_url", api.url) &&
             resolve(lib, "curl_url_set", api.url_set) && resolve(lib, "curl_url_get", api.url_get) &&
             resolve(lib, "curl_url_cleanup", api.url_cleanup) && resolve(lib, "curl_free", api.free) &&
             api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok ? &api : nullptr;
}

struct CurlApi;

struct Transfer {
    const CurlApi* api = nullptr;
    CURL* curl = nullptr;
    const HttpHandlers* handlers = nullptr;
    bool have_length = false;  // of the response whose headers came last
    bool encoded = false;      // that response has a Transfer-Encoding
    std::uint64_t length = 0;
    bool responded = false;    // on_response was called
    bool stopped = false;      // a handler returned false
    Clock::time_point next_ask{};  // when keep_going is asked next
};

// Asks keep_going at most every kHttpAskEveryMs; false once the transfer
// is to stop.
bool keep_going(Transfer& t) {
    if (t.stopped) return false;
    if (!t.handlers->keep_going) return true;
    const auto now = Clock::now();
    if (now < t.next_ask) return true;
    t.next_ask = now + std::chrono::milliseconds(kHttpAskEveryMs);
    if (!t.handlers->keep_going()) t.stopped = true;
    return !t.stopped;
}

// curl calls this on every round of the transfer; non-zero aborts it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return keep_going(*static_cast<Transfer*>(user)) ? 0 : 1;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Headers of every response in a redirect chain pass through here; a status
// line starts a new response, so a length seen on a redirect never leaks into
// the final one.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (starts_with_nocase(line, "http/")) {
        t.have_length = false;
        t.encoded = false;
        t.length = 0;
    } else if (starts_with_nocase(line, "transfer-encoding:")) {
        // curl reads such a body chunked and ignores a Content-Length beside
        // it; the length must not be reported either, or a complete body
        // would look short.
        t.encoded = true;
    } else if (starts_with_nocase(line, "content-length:")) {
        std::string_view value = trim(line.substr(15));
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        t.have_length = ec == std::errc() && end == value.data() + value.size() && !value.empty();
        t.length = t.have_length ? n : 0;
    }
    return size * count;
}

bool deliver_response(Transfer& t) {
    if (t.responded) return true;
    t.responded = true;
    HttpResponse r;
    t.api->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &r.status);
    r.has_length = t.have_length && !t.encoded;
    r.content_length = r.has_length ? t.length : 0;
    if (!t.handlers->on_response || !t.handlers->on_response(r)) {
        t.stopped = true;
        return false;
    }
    return true;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!deliver_response(t)) return 0;
    for (size_t at = 0; at < n;) {
        const size_t piece = std::min(n - at, kHttpMaxPiece);
        if (!t.handlers->on_body || !t.handlers->on_body(data + at, piece)) {
            t.stopped = true;
            return 0;  // any count other than n makes curl give up with CURLE_WRITE_ERROR
        }
        at += piece;
    }
    return n;
}

bool is_connect_error(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
            return true;
        default:
            return false;
    }
}

// Splits the URL the way the transfer will see it and applies the size
// limits of the Windows client, so both platforms refuse the same addresses.
bool url_acceptable(const CurlApi& c, const std::string& url, bool& https) {
    CURLU* u = c.url();
    if (u == nullptr) return false;
    bool ok = c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    if (ok) ok = c.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    if (ok) ok = c.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) ok = c.url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    if (ok && c.url_get(u, CURLUPART_QUERY, &query, 0) != CURLUE_OK) query = nullptr;
    if (ok) {
        const std::string_view s(scheme);
        https = s == "https";
        ok = (https || s == "http") && host[0] != '\0' && std::string_view(host).size() <= kMaxHost &&
             std::string_view(path).size() + (query ? std::string_view(query).size() + 1 : 0) <= kMaxPath;
    }
    c.free(scheme);
    c.free(host);
    c.free(path);
    c.free(query);
    c.url_cleanup(u);
    return ok;
}

}  // namespace

HttpResult http_get(const std::string& url, const HttpHandlers& handlers) {
    const CurlApi* api = curl_api();
    if (api == nullptr) return {HttpStep::Session, static_cast<std::uint32_t>(CURLE_FAILED_INIT)};
    const CurlApi& c = *api;

    bool https = false;
    if (!url_acceptable(c, url, https)) return {HttpStep::Url, 0};

    CURL* curl = c.easy_init();
    if (curl == nullptr) return {HttpStep::Session, static_cast<std::uint32_t>(CURLE_FAILED_INIT)};

    Transfer t;
    t.api = &c;
    t.curl = curl;
    t.handlers = &handlers;

    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption opt, auto value) {
        if (rc == CURLE_OK) rc = c.easy_setopt(curl, opt, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_USERAGENT, kHttpUserAgent);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    set(CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    set(CURLOPT_CONNECTTIMEOUT, 60L);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 30L);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(kHttpMaxPiece));
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_WRITEFUNCTION, &on_write);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    set(CURLOPT_NOPROGRESS, 0L);
    if (rc != CURLE_OK) {
        c.easy_cleanup(curl);
        return {HttpStep::Request, static_cast<std::uint32_t>(rc)};
    }

    CURLM* multi = c.multi_init();
    if (multi == nullptr || c.multi_add_handle(multi, curl) != CURLM_OK) {
        if (multi) c.multi_cleanup(multi);
        c.easy_cleanup(curl);
        return {HttpStep::Session, static_cast<std::uint32_t>(CURLE_OUT_OF_MEMORY)};
    }
    rc = CURLE_OK;
    for (;;) {
        int active = 0;
        CURLMcode mc = c.multi_perform(multi, &active);
        if (mc == CURLM_OK && active == 0) {
            int left = 0;
            while (CURLMsg* m = c.multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) rc = m->data.result;
            break;
        }
        if (mc == CURLM_OK && !keep_going(t)) break;
        if (mc == CURLM_OK) mc = c.multi_poll(multi, nullptr, 0, kHttpAskEveryMs, nullptr);
        if (mc != CURLM_OK) {
            rc = CURLE_RECV_ERROR;  // the multi handle itself failed; seen as a transport error
            break;
        }
    }
    c.multi_remove_handle(multi, curl);
    c.multi_cleanup(multi);

    HttpResult result;
    if (t.stopped) {
        result = {HttpStep::Stopped, 0};
    } else if (rc == CURLE_OK || (rc == CURLE_PARTIAL_FILE && t.have_length)) {
        // A body cut short of its announced length ends like a short read on
        // Windows: the caller sees fewer bytes than Content-Length. Without a
        // length (a cut chunked body) there is nothing to compare, so that
        // stays a read failure below.
        result = deliver_response(t) ? HttpResult{HttpStep::Done, 0} : HttpResult{HttpStep::Stopped, 0};
    } else {
        const auto code = static_cast<std::uint32_t>(rc);
        if (t.responded) {
            result = {HttpStep::Read, code};
        } else if (is_connect_error(rc)) {
            result = {HttpStep::Connect, code};
        } else if (rc == CURLE_OPERATION_TIMEDOUT) {
            curl_off_t connected = 0;
            c.easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            result = {connected == 0 ? HttpStep::Connect : HttpStep::Send, code};
        } else if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
            // The URL itself passed above, so this is a redirect we may not
            // follow (https to http, or an unusable Location). WinHTTP then
            // reports the redirect response itself as the final one.
            result = deliver_response(t) ? HttpResult{HttpStep::Send, code} : HttpResult{HttpStep::Stopped, 0};
        } else {
            result = {HttpStep::Send, code};
        }
    }
    c.easy_cleanup(curl);
    return result;
}

}  // namespace kvr
