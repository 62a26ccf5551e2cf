// A FIFO given as the file:// source of a download (as KVR_PYTHON_URL_OVERRIDE
// may name one): the copy must fail at once instead of waiting on the open
// for a writer that never comes, which would hold the download worker and
// the wizard that joins it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "download/setup_download.h"
#include "support/temp_dir.h"

namespace {

TEST(DownloadFile, AFifoAsTheSourceFailsAtOnce) {
    kvr::test::TempDir dir;
    const std::string fifo = dir / "python.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto copy = std::async(std::launch::async, [&] {
        std::string error;
        const bool ok = kvr::download_file("file://" + fifo, dir / "out/python.zip", {}, error);
        return ok ? std::string("ok") : error;
    });
    if (copy.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck open go on
        if (fd >= 0) ::close(fd);
        FAIL() << "download_file waits on a FIFO";
    }
    EXPECT_EQ(copy.get(), "Datei nicht gefunden: " + fifo);
    struct stat st {};
    EXPECT_NE(::stat((dir / "out/python.zip").c_str(), &st), 0);
    EXPECT_NE(::stat((dir / "out/python.zip.part").c_str(), &st), 0);
}

}  // namespace
