// BackgroundFetch: one job at a time on a worker, progress through atomics,
// the result handed over exactly once by poll().
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "download/setup_download.h"

namespace {

using namespace std::chrono_literals;

// Polls until it returns true; fails the test after 10 s instead of hanging.
bool poll_until_done(kvr::BackgroundFetch& f) {
    for (int i = 0; i < 10000; ++i) {
        if (f.poll()) return true;
        std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "job did not finish";
    return false;
}

// A job that blocks until the test opens the gate and counts its runs.
struct GatedJob {
    std::atomic<int> runs{0};
    std::atomic<bool> open{false};
    std::string last_argument;
    bool result = true;
    std::string message;

    kvr::BackgroundFetch::Job job() {
        return [this](const std::string& arg, const kvr::DownloadProgress& progress, std::string& error) {
            ++runs;
            last_argument = arg;
            progress(1, 2);
            for (int i = 0; i < 10000 && !open; ++i) std::this_thread::sleep_for(1ms);
            if (!result) error = message;
            return result;
        };
    }
};

TEST(BackgroundFetch, RunsOneJobAndHandsOverItsResultOnce) {
    GatedJob g;
    kvr::BackgroundFetch fetch(g.job());
    EXPECT_FALSE(fetch.poll());  // before start
    EXPECT_FALSE(fetch.running());

    fetch.start("/project/root");
    fetch.start("/other");  // ignored: a worker exists
    EXPECT_TRUE(fetch.running());
    EXPECT_FALSE(fetch.poll());  // while running, without blocking

    g.open = true;
    ASSERT_TRUE(poll_until_done(fetch));
    EXPECT_FALSE(fetch.running());
    EXPECT_FALSE(fetch.poll());  // only once per run
    EXPECT_EQ(g.runs, 1);
    EXPECT_EQ(g.last_argument, "/project/root");
    EXPECT_TRUE(fetch.ok);
    EXPECT_FALSE(fetch.cancelled);
    EXPECT_EQ(fetch.error, "");
    EXPECT_EQ(fetch.received, 1u);
    EXPECT_EQ(fetch.total, 2u);
}

TEST(BackgroundFetch, FinishedRunMustBeCollectedBeforeTheNext) {
    GatedJob g;
    g.open = true;
    g.result = false;
    g.message = "Download fehlgeschlagen (HTTP 404)";
    kvr::BackgroundFetch fetch(g.job());
    fetch.start("first");
    for (int i = 0; i < 10000 && !fetch.done; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fetch.done);
    fetch.start("second");  // finished but not polled: refused
    ASSERT_TRUE(fetch.poll());
    EXPECT_EQ(g.runs, 1);
    EXPECT_EQ(g.last_argument, "first");
    EXPECT_FALSE(fetch.ok);
    EXPECT_FALSE(fetch.cancelled);  // failed on its own
    EXPECT_EQ(fetch.error, g.message);

    g.result = true;
    fetch.start("second");
    ASSERT_TRUE(poll_until_done(fetch));
    EXPECT_EQ(g.runs, 2);
    EXPECT_EQ(g.last_argument, "second");
    EXPECT_TRUE(fetch.ok);
    EXPECT_EQ(fetch.error, "");
}

// Reports progress until told to stop, like a download does per piece.
kvr::BackgroundFetch::Job reporting_job(std::atomic<bool>& returned) {
    return [&returned](const std::string&, const kvr::DownloadProgress& progress, std::string& error) {
        bool go_on = true;
        for (std::uint64_t i = 1; i <= 100000 && go_on; ++i) {
            go_on = progress(i, 0);
            std::this_thread::sleep_for(100us);
        }
        std::this_thread::sleep_for(20ms);  // the job still has work after the cancel
        returned = true;
        if (go_on) return true;
        error = "abgebrochen";
        return false;
    };
}

TEST(BackgroundFetch, CancelStopsAReportingJob) {
    std::atomic<bool> returned{false};
    kvr::BackgroundFetch fetch(reporting_job(returned));
    fetch.start("root");
    for (int i = 0; i < 10000 && fetch.received == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_GT(fetch.received, 0u);
    fetch.cancel();
    ASSERT_TRUE(poll_until_done(fetch));
    EXPECT_TRUE(returned);
    EXPECT_FALSE(fetch.ok);
    EXPECT_TRUE(fetch.cancelled);
    EXPECT_EQ(fetch.error, "abgebrochen");
    EXPECT_LT(fetch.received, 100000u);
}

TEST(BackgroundFetch, DestructionWaitsForTheJob) {
    // A job that reports progress is cancelled by the destructor and waited for.
    std::atomic<bool> returned{false};
    auto fetch = std::make_unique<kvr::BackgroundFetch>(reporting_job(returned));
    fetch->start("root");
    for (int i = 0; i < 10000 && fetch->received == 0; ++i) std::this_thread::sleep_for(1ms);
    fetch.reset();
    EXPECT_TRUE(returned);

    // A job that never reports progress cannot be cancelled: the destructor
    // waits until it ends by itself.
    std::atomic<bool> silent_returned{false};
    std::atomic<bool> release{false};
    fetch = std::make_unique<kvr::BackgroundFetch>(
        [&](const std::string&, const kvr::DownloadProgress&, std::string&) {
            for (int i = 0; i < 10000 && !release; ++i) std::this_thread::sleep_for(1ms);
            silent_returned = true;
            return true;
        });
    fetch->start("root");
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    fetch.reset();
    EXPECT_TRUE(silent_returned);
    releaser.join();
}

TEST(BackgroundFetch, StrayExceptionBecomesAFailure) {
    kvr::BackgroundFetch fetch([](const std::string&, const kvr::DownloadProgress&, std::string&) -> bool {
        throw std::runtime_error("out of something");
    });
    fetch.start("root");
    ASSERT_TRUE(poll_until_done(fetch));
    EXPECT_FALSE(fetch.ok);
    EXPECT_FALSE(fetch.cancelled);
    EXPECT_EQ(fetch.error, "out of something");
}

}  // namespace
