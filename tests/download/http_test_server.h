#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. It runs on its own
// thread, serves one connection at a time and answers each request with what
// the test's handler returns, byte for byte, so a test can send short bodies,
// missing headers or a reset connection. Every reply closes the connection.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvr::test {

struct HttpReply {
    std::string head;  ///< status line and headers, ending in an empty line
    std::string body;
    bool reset = false;  ///< end with a TCP reset instead of an orderly close
    /// Runs after the bytes went out and before the connection ends, e.g. to
    /// wait until the client has seen the first piece.
    std::function<void()> before_end;
};

/// A reply with `status`, `body`, Content-Length unless told otherwise, and
/// any `extra` header lines (each ending in "\r\n").
HttpReply http_reply(int status, const std::string& body, bool with_length = true,
                     const std::string& extra = {});

class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const std::string& path)>;

    explicit HttpTestServer(Handler handler);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    /// False when the listening socket could not be set up.
    bool ok() const { return listen_fd_ >= 0; }
    int port() const { return port_; }
    /// "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    /// Request heads received so far, in order.
    std::vector<std::string> requests() const;

private:
    void run();
    void serve(int fd);

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

/// A port on 127.0.0.1 where nothing listens (bound once, then released).
int unused_port();

}  // namespace kvr::test
