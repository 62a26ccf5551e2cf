// WinHTTP behind http_get against a real server on 127.0.0.1 (Winsock, on a
// thread of the test), and the download into a part file on top of it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/setup_download.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

// Answers every request with the bytes `reply` returns for its head, then
// closes the connection.
class LoopbackServer {
public:
    using Reply = std::function<std::string(const std::string& head)>;
    /// `hold` runs after the reply went out and before the connection closes.
    explicit LoopbackServer(Reply reply, std::function<void()> hold = {})
        : reply_(std::move(reply)), hold_(std::move(hold)) {
        WSADATA wsa;
        // Winsock counts startups per process, so the WSACleanup in the destructor pairs with this
        // one even when the setup below fails.
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The zeroed address leaves sin_port at 0, which asks the system for any free port;
        // getsockname below then writes the chosen one back into the same struct.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(a);
        // A failure at any step returns with port_ still 0 and no thread started. Each test
        // therefore asserts port() != 0 before it uses the server.
        if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Started last, since run() uses the listener as soon as it begins.
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        // The order matters: run() still selects on listener_ until the join returns, so the
        // socket may be closed only after that, and Winsock released last.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ != INVALID_SOCKET) closesocket(listener_);
        WSACleanup();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy taken under the lock, because the server thread may append while the test
    // looks at the list.
    std::vector<std::string> heads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }

private:
    void run() {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener_, &set);
            // 50,000 microseconds: an idle server looks at stop_ again at least about every 50 ms,
            // whereas a bare accept would block the destructor's join until another client came.
            // Winsock ignores select's first argument.
            timeval tv{0, 50'000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) continue;
            std::string head;
            char buf[4096];
            // A head can arrive split over several recv calls, so bytes are collected until the
            // blank line that ends it. If the client closes early, the part received so far is
            // still recorded and answered.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the reply is made, so a client that has its answer also finds
                // its request in heads(). The cancel test relies on this too: it sees the request
                // while the server is silent.
                heads_.push_back(head);
            }
            const std::string out = reply_(head);
            // send may take fewer bytes than offered, so the loop goes on from the first unsent
            // one. An empty reply sends nothing at all, not even a status line.
            for (size_t at = 0; at < out.size();) {
                const int n = send(c, out.data() + at, static_cast<int>(out.size() - at), 0);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            if (hold_) hold_();
            // Ends the sending side first and then reads until the client closes. Closing a socket
            // with unread input can reset the connection and cost the client the tail of the
            // reply.
            shutdown(c, SD_SEND);
            while (recv(c, buf, sizeof(buf), 0) > 0) {
            }
            closesocket(c);
        }
    }

    Reply reply_;
    std::function<void()> hold_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    // Set by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// The "auto" placeholder becomes the real body size and must come first in `extra`, because its
// length is cut off the front. Any other `extra` goes out as written: an empty one sends no
// length, so only the closing connection ends the body, and "Content-Length: 3x" sends a broken
// one.
std::string response(int status, const std::string& body, const std::string& extra = "Content-Length: auto\r\n") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n";
    if (extra.find("Content-Length: auto") != std::string::npos) {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += extra.substr(std::string("Content-Length: auto\r\n").size());
    } else {
        head += extra;
    }
    return head + "\r\n" + body;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts each round. Byte 0 is 0, but byte
    // 256 is (1792 + 1) & 0xFF = 1, so a lost or doubled block changes the content.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

struct Fetch {
    kvr::HttpResult result;
    // Tells a request that never got a response from one whose response holds default values.
    bool responded = false;
    kvr::HttpResponse response;
    std::string body;
    size_t largest_piece = 0;
};

// `accept` is what on_response returns. The response is stored before that, so a refused one can
// still be examined.
Fetch fetch(const std::string& url, bool accept = true) {
    Fetch f;
    kvr::HttpHandlers h;
    h.on_response = [&](const kvr::HttpResponse& r) {
        f.responded = true;
        f.response = r;
        return accept;
    };
    h.on_body = [&](const char* data, std::size_t n) {
        f.body.append(data, n);
        f.largest_piece = std::max(f.largest_piece, n);
        return true;
    };
    f.result = kvr::http_get(url, h);
    return f;
}

// Binds to a port the system picks, notes the number and closes the socket without ever listening,
// so that a connection there is refused. It starts Winsock itself because no LoopbackServer need
// be alive.
int unused_port() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(a);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    WSACleanup();
    return ntohs(a.sin_port);
}

}  // namespace

TEST(WindowsHttp, BodyArrivesInPiecesWithLengthAndUserAgent) {
    // Declared before the server, whose reply refers to it: the server is destroyed first and
    // joins its thread while the body still exists.
    const std::string body = pattern(300'000);
    LoopbackServer server([&](const std::string&) { return response(200, body); });
    ASSERT_NE(server.port(), 0);
    const Fetch f = fetch(server.url("/pfad/python-embed.zip?v=3"));
    EXPECT_EQ(f.result.step, kvr::HttpStep::Done) << f.result.error_code;
    ASSERT_TRUE(f.responded);
    EXPECT_EQ(f.response.status, 200);
    EXPECT_TRUE(f.response.has_length);
    EXPECT_EQ(f.response.content_length, body.size());
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300,000 bytes.
    EXPECT_TRUE(f.body == body) << f.body.size() << " bytes";
    EXPECT_LE(f.largest_piece, kvr::kHttpMaxPiece);
    const auto heads = server.heads();
    ASSERT_EQ(heads.size(), 1u);
    // rfind with position 0 matches only at the very start, so the request line must come first,
    // with path and query unchanged.
    EXPECT_EQ(heads[0].rfind("GET /pfad/python-embed.zip?v=3 HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("User-Agent: kvr-collection\r\n"), std::string::npos) << heads[0];
}

TEST(WindowsHttp, StatusLengthAndRedirects) {
    LoopbackServer server([](const std::string& head) {
        // The space after the path makes the match exact. Location carries only a path, which the
        // client has to resolve against the first URL.
        if (head.rfind("GET /alt ", 0) == 0) return response(302, "", "Content-Length: 0\r\nLocation: /neu\r\n");
        if (head.rfind("GET /neu ", 0) == 0) return response(200, "angekommen");
        if (head.rfind("GET /ohne-laenge ", 0) == 0) return response(200, "bis zum Ende", "");
        if (head.rfind("GET /kaputt-laenge ", 0) == 0) return response(200, "abc", "Content-Length: 3x\r\n");
        return response(404, "nicht da");
    });
    ASSERT_NE(server.port(), 0);

    Fetch f = fetch(server.url("/alt"));
    EXPECT_EQ(f.result.step, kvr::HttpStep::Done);
    EXPECT_EQ(f.response.status, 200);  // the final response, after the redirect
    EXPECT_EQ(f.body, "angekommen");

    f = fetch(server.url("/ohne-laenge"));
    EXPECT_EQ(f.result.step, kvr::HttpStep::Done);
    EXPECT_FALSE(f.response.has_length);
    EXPECT_EQ(f.response.content_length, 0u);
    EXPECT_EQ(f.body, "bis zum Ende");

    f = fetch(server.url("/kaputt-laenge"));
    EXPECT_FALSE(f.response.has_length);  // not a number: unknown, not 3
    EXPECT_EQ(f.body, "abc");

    f = fetch(server.url("/fehlt"), false);
    EXPECT_EQ(f.result.step, kvr::HttpStep::Stopped);
    EXPECT_EQ(f.response.status, 404);
    EXPECT_EQ(f.body, "");  // refused in on_response: no body piece follows
}

TEST(WindowsHttp, FailuresNameTheirStep) {
    // The first four must stop at the URL step with error code 0: no host, a foreign scheme, a
    // host of 300 characters and a path of 2101. The last is well formed and fails only when
    // connecting.
    struct Case {
        std::string url;
        kvr::HttpStep step;
    } cases[] = {
        {"http://", kvr::HttpStep::Url},
        {"ftp://127.0.0.1/x", kvr::HttpStep::Url},
        {"http://" + std::string(300, 'h') + "/f", kvr::HttpStep::Url},
        {"http://127.0.0.1/" + std::string(2100, 'p'), kvr::HttpStep::Url},
        {"http://127.0.0.1:" + std::to_string(unused_port()) + "/f", kvr::HttpStep::Connect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        const Fetch f = fetch(c.url);
        EXPECT_EQ(f.result.step, c.step);
        EXPECT_FALSE(f.responded);
        if (c.step == kvr::HttpStep::Url) EXPECT_EQ(f.result.error_code, 0u);
        else EXPECT_EQ(f.result.error_code, 12029u);  // ERROR_WINHTTP_CANNOT_CONNECT
    }
}

TEST(WindowsHttp, DownloadLandsUnderTheNonAsciiDestinationOnlyWhenComplete) {
    const std::string body = pattern(150'000);
    // /kurz promises 150,000 bytes but closes after 1000, /da delivers them all, and any other
    // path gets a 404 that still carries a full body.
    LoopbackServer server([&](const std::string& head) {
        if (head.rfind("GET /kurz ", 0) == 0)
            return response(200, body.substr(0, 1000), "Content-Length: 150000\r\n");
        return response(head.rfind("GET /da ", 0) == 0 ? 200 : 404, body);
    });
    ASSERT_NE(server.port(), 0);
    kvr::test::TempDir t;
    const std::string dest = t / "\xC3\x9C" "bung/python-embed.zip";  // "Übung", created on the way
    std::string error;
    EXPECT_FALSE(kvr::download_file(server.url("/weg"), dest, {}, error));
    EXPECT_EQ(error, "Download fehlgeschlagen (HTTP 404)");
    EXPECT_FALSE(kvr::download_file(server.url("/kurz"), dest, {}, error));
    EXPECT_EQ(error, "Download unvollst\xC3\xA4ndig");
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(dest), ec));
    EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(dest + ".part"), ec));

    // Only the last progress report is kept; both values must end at 150,000.
    std::uint64_t last_done = 0, last_total = 0;
    ASSERT_TRUE(kvr::download_file(server.url("/da"), dest, [&](std::uint64_t d, std::uint64_t tot) {
        last_done = d;
        last_total = tot;
        return true;
    }, error)) << error;
    EXPECT_TRUE(kvr::test::read_file(dest) == body);
    EXPECT_EQ(last_done, body.size());
    EXPECT_EQ(last_total, body.size());
    EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(dest + ".part"), ec));
}

// HTTP/1.1: with a Transfer-Encoding the body is read chunked and a
// Content-Length beside it means nothing.
TEST(WindowsHttp, ChunkedBodyWithContentLengthIsReadAsChunked) {
    const std::string body = pattern(100'000);
    std::string chunked;
    // Makes three chunks of 30,000 bytes and one of 10,000. Their sizes are written in
    // hexadecimal, as 7530 and 2710.
    for (size_t at = 0; at < body.size(); at += 30'000) {
        const std::string piece = body.substr(at, 30'000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    // The chunk of size zero marks the end of the body.
    chunked += "0\r\n\r\n";
    LoopbackServer server([&](const std::string&) {
        // 77 matches neither the raw nor the decoded size, so a client that honoured it would
        // deliver a wrong body.
        return response(200, chunked, "Transfer-Encoding: chunked\r\nContent-Length: 77\r\n");
    });
    ASSERT_NE(server.port(), 0);
    const Fetch f = fetch(server.url("/c"));
    EXPECT_EQ(f.result.step, kvr::HttpStep::Done) << f.result.error_code;
    EXPECT_FALSE(f.response.has_length);
    EXPECT_TRUE(f.body == body) << f.body.size() << " bytes";
}

// A cancel must not wait for a piece the server never sends: closing the
// request ends the blocked WinHTTP call.
TEST(WindowsHttp, CancelEndsTheJobWhileTheServerSendsNothing) {
    struct Case {
        const char* what;
        std::string sent;  // before the server falls silent
    };
    const Case cases[] = {
        {"accepts and never answers", ""},
        {"stops in the middle of the body",
         "HTTP/1.1 200 X\r\nConnection: close\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> release;
        // The hold callback is stored in a std::function, which needs a copyable callable; a
        // shared_future can be copied, a plain future cannot.
        std::shared_future<void> released = release.get_future().share();
        LoopbackServer server([&](const std::string&) { return c.sent; },
                              [released] { released.wait_for(std::chrono::seconds(60)); });
        ASSERT_NE(server.port(), 0);
        kvr::test::TempDir t;
        const std::string dest = t / "stalled.zip";
        // The lambda ignores the URL given to start() and uses the server and dest by reference,
        // so the job is declared after both.
        kvr::BackgroundFetch job([&](const std::string&, const kvr::DownloadProgress& p, std::string& e) {
            return kvr::download_file(server.url("/stalled.zip"), dest, p, e);
        });
        job.start("");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits until the request has arrived and, in the second case, until body bytes have been
        // counted, so that the cancel really falls in the middle of the transfer.
        while ((server.heads().empty() || (!c.sent.empty() && job.received.load() == 0)) &&
               std::chrono::steady_clock::now() < deadline)
            Sleep(2);
        ASSERT_FALSE(server.heads().empty());
        job.cancel();
        // Generous: only a transfer that sits out the server's silence fails.
        const auto cancel_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool ended = false;
        while (!(ended = job.poll()) && std::chrono::steady_clock::now() < cancel_deadline) Sleep(2);
        // Released only after the polling, so the job cannot have ended because the server closed:
        // its 60 s hold outlasts the 30 s and 10 s limits together. It precedes the assertion so
        // that a failure does not leave the server's destructor waiting out the hold.
        release.set_value();
        ASSERT_TRUE(ended) << "the job did not end after the cancel";
        EXPECT_TRUE(job.cancelled);
        EXPECT_EQ(job.error, "abgebrochen");
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(dest), ec));
        EXPECT_FALSE(std::filesystem::exists(kvr::fs_path(dest + ".part"), ec));
    }
}
