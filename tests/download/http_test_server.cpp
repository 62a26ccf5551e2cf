/*
 * Serves prepared HTTP replies on a loopback port from one worker thread. The constructor binds
 * and listens before it starts the thread, so clients can connect once it returns, and the kernel
 * queues them until run() accepts them. serve() reads one request head, records it under the
 * mutex, asks the handler for a reply and sends it before the next connection is taken. The
 * destructor raises stop_, joins the thread and only then closes the listening socket.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kvr::test {
namespace {

// An idle poll blocks no longer than this, so run() and a waiting serve() notice stop_ within
// about 50 ms.
constexpr int kPollMs = 50;
constexpr int kRequestTimeoutMs = 5000;

int bind_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

bool send_all(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test process.
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;  // the client went away (cancel) or the send timed out
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

HttpReply http_reply(int status, const std::string& body, bool with_length, const std::string& extra) {
    HttpReply r;
    r.head = "HTTP/1.1 " + std::to_string(status) + " Test\r\nConnection: close\r\n";
    if (with_length) r.head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r.head += extra + "\r\n";
    r.body = body;
    return r;
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = bind_loopback(port_);
    if (listen_fd_ < 0) return;
    if (::listen(listen_fd_, 16) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

HttpTestServer::~HttpTestServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void HttpTestServer::run() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
    }
}

void HttpTestServer::serve(int fd) {
    timeval tv{10, 0};  // bounds a send to a client that stopped reading
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::string head;
    char buf[4096];
    int waited = 0;
    while (head.find("\r\n\r\n") == std::string::npos && waited < kRequestTimeoutMs && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            // Only idle polls count, so the limit is 5000 / 50 = 100 of them, and a client that
            // keeps sending is not timed out.
            waited += kPollMs;
            continue;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") == std::string::npos) {
        ::close(fd);
        return;
    }
    {
        // The lock ends before the handler runs, so a handler may call requests() without a
        // deadlock and already finds its own request there.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
    }
    // "GET /path HTTP/1.1"
    std::string path;
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so substr(4, 2) gives "/a".
    if (sp2 != std::string::npos) path = head.substr(sp1 + 1, sp2 - sp1 - 1);

    HttpReply reply = handler_(path);
    if (send_all(fd, reply.head) && send_all(fd, reply.body) && reply.before_end) reply.before_end();
    if (reply.reset) {
        // Lingering for zero seconds makes close() drop the connection with a RST instead of the
        // usual FIN.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    ::close(fd);
}

int unused_port() {
    // Stays 0 when no socket could be bound.
    int port = 0;
    int fd = bind_loopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace kvr::test
