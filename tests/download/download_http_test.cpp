// HTTP downloads against a real server on 127.0.0.1 that the test starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "download_checks.h"
#include "download/setup_download.h"
#include "download/setup_python.h"
#include "download/sha256.h"
#include "http_test_server.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using kvr::test::http_reply;
using kvr::test::HttpReply;
using kvr::test::HttpTestServer;
using kvr::test::exists;
using kvr::test::expect_destination;
using kvr::test::read_file;
using kvr::test::TempDir;
using kvr::test::write_file;

namespace {

// A body of several 64 KiB pieces whose bytes depend on their position, so
// a lost or repeated piece shows in the comparison.
std::string patterned(std::size_t size) {
    // 131 is odd, so i * 131 runs through 256 different byte values and then repeats. As 65536 is
    // a multiple of 256, 64 KiB pieces would be identical without the i / 65536 term. With it,
    // s[0] is 0 and s[65536] is 1, so swapped pieces differ too.
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 65536) & 0xff);
    return s;
}

// The counts of one progress call, stored so that the checks can run after the download has
// returned and the full sequence is known.
struct Report {
    std::uint64_t done;
    std::uint64_t total;
};

// Googletest builds a new fixture object for each test, so each one starts with its own temporary
// folder and no leftovers from the test before it.
class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The loopback server must be reached directly, whatever proxy the
        // machine running the tests is configured with.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
    }
    TempDir dir;
};

// Without a Content-Length the end of the body is the server closing the connection. The client
// must accept that as complete and report a total of 0, while the file has to match byte for byte
// in both passes.
TEST_F(HttpDownload, CompleteBodyIsStreamedWithAndWithoutLength) {
    const std::string body = patterned(300000);
    for (bool with_length : {true, false}) {
        SCOPED_TRACE(with_length ? "with Content-Length" : "without Content-Length");
        // A new server for each pass starts with an empty request list, which the check for
        // exactly one request below relies on.
        HttpTestServer server([&](const std::string&) { return http_reply(200, body, with_length); });
        ASSERT_TRUE(server.ok());
        // Different names keep the second pass from succeeding on the file that the first one
        // left.
        const std::string dest = dir / (with_length ? "a.bin" : "b.bin");
        std::vector<Report> reports;
        std::string error;
        ASSERT_TRUE(kvr::download_file(server.url("/file.bin"), dest,
                                       [&](std::uint64_t d, std::uint64_t t) {
                                           reports.push_back({d, t});
                                           return true;
                                       },
                                       error))
            << error;
        EXPECT_EQ(read_file(dest), body);
        EXPECT_FALSE(exists(dest + ".part"));

        // One report per piece; in between, while nothing arrives, the
        // callback is asked again with the counts unchanged (before the
        // response: 0 of 0).
        ASSERT_FALSE(reports.empty());
        // Walks the reports with `last` as the count reached so far. A report that does not
        // advance is an idle call and is checked for its total alone; one that advances counts as
        // a piece of at most 64 KiB.
        std::uint64_t last = 0;
        int pieces = 0;
        for (const Report& r : reports) {
            EXPECT_GE(r.done, last);
            if (r.done == last) {
                EXPECT_TRUE(r.total == 0 || r.total == (with_length ? body.size() : 0u)) << r.total;
                continue;
            }
            ++pieces;
            EXPECT_EQ(r.total, with_length ? body.size() : 0u);
            EXPECT_LE(r.done - last, 65536u);
            last = r.done;
        }
        EXPECT_EQ(last, body.size());
        // 300000 bytes are four pieces of 65536 (262144) and a rest of 37856, so five is the
        // minimum. The network may deliver smaller pieces, hence no upper bound.
        EXPECT_GE(pieces, 5);

        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string& request = requests[0];
        EXPECT_EQ(request.rfind("GET /file.bin HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nUser-Agent: kvr-collection\r\n"), std::string::npos) << request;
        // A Range header would mean resuming. The transfer asks for the whole file from its first
        // byte, in a single request.
        EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
    }
}

TEST_F(HttpDownload, EmptyBodyGivesEmptyFile) {
    HttpTestServer server([](const std::string&) { return http_reply(200, ""); });
    ASSERT_TRUE(server.ok());
    std::string error;
    ASSERT_TRUE(kvr::download_file(server.url("/empty"), dir / "empty", {}, error)) << error;
    // Existence is checked separately, so that an empty read result cannot hide a destination that
    // was not created.
    EXPECT_TRUE(exists(dir / "empty"));
    EXPECT_EQ(read_file(dir / "empty"), "");
}

TEST_F(HttpDownload, RedirectIsFollowedToItsTarget) {
    // The Location is relative and has to be resolved against the server's own address. The
    // redirect carries a body of its own, "moved", and the exact comparison below shows that none
    // of it reaches the file.
    HttpTestServer server([](const std::string& path) {
        if (path == "/old") return http_reply(301, "moved", true, "Location: /new\r\n");
        if (path == "/new") return http_reply(200, "the new file");
        return http_reply(404, "");
    });
    ASSERT_TRUE(server.ok());
    std::string error;
    ASSERT_TRUE(kvr::download_file(server.url("/old"), dir / "f", {}, error)) << error;
    EXPECT_EQ(read_file(dir / "f"), "the new file");
}

// The environment's proxy setting is honoured: the request for a host that
// does not exist goes to the proxy on 127.0.0.1, in absolute form.
TEST_F(HttpDownload, ProxyFromTheEnvironmentIsUsed) {
    // A proxy receives the full address in the request line, so the handler compares against that.
    // A request carrying just "/f.zip" would get the 404.
    HttpTestServer proxy([](const std::string& path) {
        return path == "http://kvr-proxy-test.invalid/f.zip" ? http_reply(200, "via proxy") : http_reply(404, "");
    });
    ASSERT_TRUE(proxy.ok());
    const char* before = std::getenv("http_proxy");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    // Afterwards `before` serves just as the flag for whether the variable was set at all.
    const std::string saved = before ? before : "";
    // libcurl reads this variable in lower case only, so the upper-case form would have no effect
    // on http addresses.
    setenv("http_proxy", proxy.url("").c_str(), 1);
    std::string error;
    // The result is kept and asserted after the variable is restored. A failing ASSERT leaves the
    // function at once, and the later tests would then run with a proxy that is gone.
    const bool ok = kvr::download_file("http://kvr-proxy-test.invalid/f.zip", dir / "f.zip", {}, error);
    if (before) {
        setenv("http_proxy", saved.c_str(), 1);
    } else {
        unsetenv("http_proxy");
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(read_file(dir / "f.zip"), "via proxy");
}

// Every failure that a server can cause leaves no part file and does not
// touch an older file at the destination (or creates none).
TEST_F(HttpDownload, ServerFailuresLeaveTheDestinationAlone) {
    // One path for each way to fail. Unknown paths get a 200, so a mistyped path in the table
    // would download successfully and fail the test.
    HttpTestServer server([](const std::string& path) {
        if (path == "/missing") return http_reply(404, "not here");
        if (path == "/moved-to-missing") return http_reply(301, "", true, "Location: /missing\r\n");
        if (path == "/moved-nowhere") return http_reply(301, "no location");
        // 206 and 204 are success codes, yet neither delivers the whole file, so both must be
        // refused like an error status.
        if (path == "/partial-content") return http_reply(206, "part");
        if (path == "/no-content") return http_reply(204, "", false);
        if (path == "/error") return http_reply(500, "boom");
        if (path == "/short") {
            // The automatic length is switched off so that the false one is the only one sent: 500
            // bytes arrive where 1000 were announced.
            HttpReply r = http_reply(200, std::string(500, 'x'), false, "Content-Length: 1000\r\n");
            return r;
        }
        if (path == "/short-empty") return http_reply(200, "", false, "Content-Length: 10\r\n");
        if (path == "/loop") return http_reply(302, "", true, "Location: /loop\r\n");
        if (path == "/nothing") return HttpReply{};  // the connection closes without a response
        return http_reply(200, "unexpected");
    });
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"/missing", "Download fehlgeschlagen (HTTP 404)"},
        {"/moved-to-missing", "Download fehlgeschlagen (HTTP 404)"},
        {"/moved-nowhere", "Download fehlgeschlagen (HTTP 301)"},
        {"/partial-content", "Download fehlgeschlagen (HTTP 206)"},
        {"/no-content", "Download fehlgeschlagen (HTTP 204)"},
        {"/error", "Download fehlgeschlagen (HTTP 500)"},
        {"/short", "Download unvollständig"},
        {"/short-empty", "Download unvollständig"},
        // libcurl's numbers: too many redirects, empty reply from the server
        {"/loop", "Download fehlgeschlagen (Fehler 47)"},
        {"/nothing", "Download fehlgeschlagen (Fehler 52)"},
    };
    for (const Case& c : cases) {
        for (bool older : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (older ? " over an older file" : " into nothing"));
            // The cases share two destinations: "d1/file.zip" is rewritten before each use, and
            // "d0/file.zip" must still be absent after each case, which gives the next one its
            // empty start.
            const std::string dest = dir / (std::string("d") + (older ? "1" : "0") + "/file.zip");
            if (older) write_file(dest, "older");
            // Text from an earlier call must be replaced, not kept or extended.
            std::string error = "stale text";
            EXPECT_FALSE(kvr::download_file(server.url(c.path), dest, {}, error));
            EXPECT_EQ(error, c.message);
            EXPECT_FALSE(exists(dest + ".part"));
            expect_destination(dest, older);
        }
    }
}

TEST_F(HttpDownload, ConnectionResetMidBodyIsAReadFailure) {
    // Declared before the server and therefore destroyed after it, since the handler on the
    // server's thread waits on the future.
    std::promise<void> first_piece;
    std::future<void> seen = first_piece.get_future();
    HttpTestServer server([&](const std::string&) {
        HttpReply r = http_reply(200, std::string(1000, 'y'), false, "Content-Length: 100000\r\n");
        r.reset = true;
        // Reset only once the client holds the head and the first bytes, so
        // the failure is one of reading the body, not of the response.
        r.before_end = [&] { seen.wait_for(std::chrono::seconds(10)); };
        return r;
    });
    ASSERT_TRUE(server.ok());
    const std::string dest = dir / "f.zip";
    write_file(dest, "older");
    bool signalled = false;
    std::string error;
    EXPECT_FALSE(kvr::download_file(server.url("/f.zip"), dest,
                                    [&](std::uint64_t, std::uint64_t) {
                                        // The callback runs repeatedly, but a promise can be set
                                        // only once and a second set_value would throw. The flag
                                        // guards that and also shows afterwards that the callback
                                        // ran.
                                        if (!signalled) first_piece.set_value();
                                        signalled = true;
                                        return true;
                                    },
                                    error));
    EXPECT_TRUE(signalled);
    EXPECT_EQ(error, "Download abgebrochen (Fehler 56)");  // libcurl: failure receiving data
    EXPECT_EQ(read_file(dest), "older");
    EXPECT_FALSE(exists(dest + ".part"));
}

TEST_F(HttpDownload, CancelFromTheCallbackRemovesThePartFile) {
    // 2 MiB leaves plenty unsent at the cancel: two pieces are at most 131072 of 2097152 bytes, so
    // the check that `last` is below the body size holds.
    const std::string body = patterned(2 * 1024 * 1024);
    HttpTestServer server([&](const std::string&) { return http_reply(200, body); });
    ASSERT_TRUE(server.ok());
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older file" : "into nothing");
        const std::string dest = dir / (older ? "o/f.zip" : "n/f.zip");
        if (older) write_file(dest, "older");
        int pieces = 0;
        std::uint64_t last = 0;
        bool part_seen = false;
        std::string error;
        EXPECT_FALSE(kvr::download_file(server.url("/f.zip"), dest,
                                        [&](std::uint64_t done, std::uint64_t total) {
                                            EXPECT_GE(done, last);
                                            if (done == last) return true;  // asked while nothing came
                                            last = done;
                                            EXPECT_EQ(total, body.size());
                                            // The part file can be observed only while the
                                            // transfer runs, so it is looked up here. The value
                                            // kept is the one from the piece that cancels.
                                            part_seen = exists(dest + ".part");
                                            // The first new piece gives 1 < 2 and goes on; the
                                            // second gives 2 < 2 and stops the download.
                                            return ++pieces < 2;
                                        },
                                        error));
        EXPECT_EQ(error, "abgebrochen");
        EXPECT_EQ(pieces, 2);
        EXPECT_LT(last, body.size());
        EXPECT_TRUE(part_seen);
        EXPECT_FALSE(exists(dest + ".part"));
        expect_destination(dest, older);
    }
}

// A cancel must not wait for the next piece of the body: a server that has
// accepted the connection and then sends nothing (no response at all, or no
// more of the body) would otherwise hold the job until the transfer times out
// after half a minute, and with it the closing of the window.
TEST_F(HttpDownload, CancelEndsTheJobWhileTheServerSendsNothing) {
    struct Case {
        const char* what;
        bool answers;  // sends the head and the first part of the body
    };
    for (const Case c : {Case{"accepts and never answers", false}, Case{"stops in the middle of the body", true}}) {
        SCOPED_TRACE(c.what);
        std::promise<void> release;
        // A shared future because the lambda in `before_end` captures it by value and
        // std::function needs a copyable callable, which a plain std::future would not allow.
        std::shared_future<void> released = release.get_future().share();
        HttpTestServer server([&](const std::string&) {
            // An empty reply sends no bytes, and `before_end` keeps the connection open. The
            // client sees pure silence, unlike the "/nothing" case above, where the connection
            // closes.
            HttpReply r;
            if (c.answers) r = http_reply(200, std::string(1000, 'z'), false, "Content-Length: 1000000\r\n");
            r.before_end = [released] { released.wait_for(std::chrono::seconds(60)); };
            return r;
        });
        ASSERT_TRUE(server.ok());
        const std::string dest = dir / "stalled.zip";
        // The job takes its address and destination from the captures and leaves its first
        // parameter unused. The progress object is handed on to download_file, since the cancel
        // reaches the transfer through it.
        kvr::BackgroundFetch fetch([&](const std::string&, const kvr::DownloadProgress& p, std::string& e) {
            return kvr::download_file(server.url("/stalled.zip"), dest, p, e);
        });
        fetch.start("");
        // The cancel has to hit a transfer that is already waiting. The time limit turns a request
        // that does not arrive into a failed assertion instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The request is at the server (and, when it answers, the first bytes are in).
        while ((server.requests().empty() || (c.answers && fetch.received.load() == 0)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(server.requests().empty());

        fetch.cancel();
        // Generous: only a transfer that sits out the server's silence fails.
        const auto cancel_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool ended = false;
        // `poll` turns true once the job has ended, and the result fields are read only after
        // that. The loop stores its answer in `ended`, so running out of time can be told from
        // finishing.
        while (!(ended = fetch.poll()) && std::chrono::steady_clock::now() < cancel_deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Released before the assertion, which may leave the function: the handler would otherwise
        // hold its connection for up to 60 seconds while the server is being shut down.
        release.set_value();
        ASSERT_TRUE(ended) << "the job did not end after the cancel";
        EXPECT_FALSE(fetch.ok);
        EXPECT_TRUE(fetch.cancelled);
        EXPECT_EQ(fetch.error, "abgebrochen");
        EXPECT_FALSE(exists(dest));
        EXPECT_FALSE(exists(dest + ".part"));
    }
}

// HTTP/1.1: with a Transfer-Encoding the body is read as chunked and a
// Content-Length beside it means nothing.
TEST_F(HttpDownload, ChunkedBodyWithContentLengthIsReadAsChunked) {
    const std::string body = patterned(200000);
    std::string chunked;
    // Chunks of 70000, 70000 and 60000 bytes, with the sizes in hex as "11170" and "ea60". They
    // are larger than a 64 KiB piece, so chunk borders and piece borders do not coincide.
    for (std::size_t at = 0; at < body.size(); at += 70000) {
        const std::string piece = body.substr(at, 70000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    // A chunk of size zero and an empty line end the body. Without them the client would have to
    // treat it as cut short.
    chunked += "0\r\n\r\n";
    HttpTestServer server([&](const std::string&) {
        return http_reply(200, chunked, false, "Transfer-Encoding: chunked\r\nContent-Length: 1234\r\n");
    });
    ASSERT_TRUE(server.ok());
    const std::string dest = dir / "chunked.bin";
    // Starts at a value that no correct report has, so the 0 expected below must come from the
    // callback.
    std::uint64_t total = 99;
    std::string error;
    ASSERT_TRUE(kvr::download_file(server.url("/c"), dest,
                                   [&](std::uint64_t, std::uint64_t t) {
                                       total = t;
                                       return true;
                                   },
                                   error))
        << error;
    EXPECT_EQ(read_file(dest), body);
    EXPECT_EQ(total, 0u);  // no length known
}

TEST_F(HttpDownload, ClientSideFailures) {
    HttpTestServer server([](const std::string& path) {
        return http_reply(200, path == "/big" ? std::string(300000, 'b') : std::string("content"));
    });
    ASSERT_TRUE(server.ok());
    write_file(dir / "plainfile", "x");
    struct Case {
        std::string url;
        std::string dest;
        std::string message;
    };
    // The port was bound once and released, so the connection is refused at once instead of timing
    // out.
    const std::string refused = "http://127.0.0.1:" + std::to_string(kvr::test::unused_port()) + "/f";
    // A DNS label holds at most 63 characters and a full name 253, so 300 letters cannot be a
    // valid host.
    const std::string long_host = "http://" + std::string(300, 'h') + "/f";
    // The first three cases share one destination because none of them may create it. The last one
    // needs a folder below a regular file, which cannot be made.
    const Case cases[] = {
        {refused, dir / "a", "Verbindung fehlgeschlagen (Fehler 7)"},  // libcurl: could not connect
        {"http://", dir / "a", "Ungültige Adresse: http://"},
        {long_host, dir / "a", "Ungültige Adresse: " + long_host},
        {server.url("/f"), dir / "plainfile/sub/f", "Datei lässt sich nicht anlegen: " + dir / "plainfile/sub/f"},
    };
    std::vector<Case> more(std::begin(cases), std::end(cases));
    // A part file linked to /dev/full: the body cannot be written.
    std::error_code ec;
    fs::create_symlink("/dev/full", kvr::fs_path(dir / "full.part"), ec);
    // Creating a link succeeds even when its target does not exist, so the device itself is
    // checked as well. Systems without it skip the case.
    if (!ec && exists("/dev/full")) {
        more.push_back({server.url("/big"), dir / "full", "Schreiben fehlgeschlagen: " + dir / "full"});
    }
    for (const Case& c : more) {
        SCOPED_TRACE(c.url);
        std::string error;
        EXPECT_FALSE(kvr::download_file(c.url, c.dest, {}, error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(exists(c.dest));
        // In the linked case this also requires that the link itself was removed, since its target
        // continues to exist.
        EXPECT_FALSE(exists(c.dest + ".part"));
    }
    EXPECT_EQ(read_file(dir / "plainfile"), "x");
}

// A folder at the destination cannot be replaced by a file: the rename is
// refused and the folder with its content survives.
TEST_F(HttpDownload, RefusedRenameKeepsWhatWasThere) {
    // The transfer itself succeeds here; only the final step from part file to destination fails,
    // and the part file must still be cleaned up.
    HttpTestServer server([](const std::string&) { return http_reply(200, "content"); });
    ASSERT_TRUE(server.ok());
    const std::string dest = dir / "taken";
    write_file(dest + "/inside.txt", "keep me");
    std::string error;
    EXPECT_FALSE(kvr::download_file(server.url("/f"), dest, {}, error));
    EXPECT_EQ(error.rfind("Umbenennen fehlgeschlagen: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Umbenennen fehlgeschlagen: ").size());
    EXPECT_EQ(read_file(dest + "/inside.txt"), "keep me");
    EXPECT_FALSE(exists(dest + ".part"));
}

// Adds a small Python archive, its matching digest and a project that already has an interpreter,
// so a test can tell a replaced installation from one that was kept by the content of python.exe.
class HttpPythonFetch : public HttpDownload {
protected:
    void SetUp() override {
        HttpDownload::SetUp();
        kvr::test::ZipWriter zip;
        // The archive mixes stored and deflated entries, so unpacking has to handle both.
        zip.add_stored("python.exe", "new interpreter");
        zip.add_deflated("Lib/os.py", std::string(5000, 'o'));
        zip.add_stored("python313._pth", "python313.zip\n.\n");
        archive = zip.bytes();
        // Taken over the same bytes that the server sends, so a digest check on an undamaged
        // download passes.
        digest = kvr::sha256_hex(archive.data(), archive.size());
        root = dir / "project";
        write_file(root + "/.tools/python/python.exe", "old interpreter");
    }
    std::string archive;
    std::string digest;
    std::string root;
};

TEST_F(HttpPythonFetch, InstallsFromTheServerAndCleansUp) {
    HttpTestServer server([&](const std::string& path) {
        // The address ends in a slash and offers no file name, so the download has to be staged
        // under the fixed name looked for below.
        return path == "/mirror/" ? http_reply(200, archive) : http_reply(404, "");
    });
    ASSERT_TRUE(server.ok());
    bool staged_under_fallback_name = false;
    std::uint64_t last = 0;
    std::string error;
    ASSERT_TRUE(kvr::fetch_python_from(root, server.url("/mirror/"), digest,
                                       [&](std::uint64_t d, std::uint64_t t) {
                                           // Collected with |= because one sighting during the
                                           // transfer is enough; after success the folder is gone.
                                           staged_under_fallback_name |=
                                               exists(root + "/.tools/download/python-embed.zip.part");
                                           last = d;
                                           // Calls before the first bytes may still report a total
                                           // of 0, so the size is compared only once something has
                                           // arrived.
                                           if (d > 0) {
                                               EXPECT_EQ(t, archive.size());
                                           }
                                           return true;
                                       },
                                       error))
        << error;
    EXPECT_TRUE(staged_under_fallback_name);
    EXPECT_EQ(last, archive.size());
    EXPECT_EQ(read_file(root + "/.tools/python/python.exe"), "new interpreter");
    EXPECT_TRUE(exists(root + "/.tools/python/Lib/os.py"));
    // The archive does contain this file, so its absence shows that the installation leaves it
    // out. Such a file beside the interpreter would replace Python's normal search path.
    EXPECT_FALSE(exists(root + "/.tools/python/python313._pth"));
    for (const char* gone : {"/.tools/download", "/.tools/python.new", "/.tools/python.old"}) {
        EXPECT_FALSE(exists(root + gone)) << gone;
    }
}

TEST_F(HttpPythonFetch, FailedDownloadKeepsTheOldInstallation) {
    HttpTestServer server([](const std::string&) { return http_reply(404, ""); });
    ASSERT_TRUE(server.ok());
    std::string error;
    // The digest is the right one, so the failed download is the only reason to stop. The old
    // interpreter must stay in place and the staging folder must be gone.
    EXPECT_FALSE(kvr::fetch_python_from(root, server.url("/python.zip"), digest, {}, error));
    EXPECT_EQ(error, "Download fehlgeschlagen (HTTP 404)");
    EXPECT_EQ(read_file(root + "/.tools/python/python.exe"), "old interpreter");
    EXPECT_FALSE(exists(root + "/.tools/download"));
}

}  // namespace
