// Work spread over threads (util/parallel.h).
#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Whether every signal a program can hold is held by the calling thread.
bool everySignalHeld()
{
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGCHLD, SIGALRM})
        if (::sigismember(&mask, sig) != 1)
            return false;
    return true;
}

TEST(Parallel, EveryIndexRunsOnceAndOnlyHelpersHoldEverySignal)
{
    struct Case {
        size_t count;
        size_t helpers;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {5, 0}, {5, 2}, {100, 8}, {3, 50}};
    const std::thread::id caller = std::this_thread::get_id();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.helpers) + " helpers");
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex seenMutex;
        std::set<std::thread::id> threads;
        std::atomic<int> helperWithoutMask {0};
        std::atomic<bool> callerMasked {false};
        parallel::ForEach(c.count, c.helpers, [&](size_t i) {
            ++runs[i];
            const bool here = std::this_thread::get_id() == caller;
            if (here && everySignalHeld())
                callerMasked = true;
            if (!here && !everySignalHeld())
                ++helperWithoutMask;
            std::lock_guard guard(seenMutex);
            threads.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_EQ(helperWithoutMask.load(), 0);
        EXPECT_FALSE(callerMasked.load()) << "the caller's own mask changed while it worked";
        EXPECT_LE(threads.size(), c.helpers + 1);
    }
}

TEST(Parallel, AThrownExceptionComesBackAfterEveryThreadStopped)
{
    std::atomic<int> running {0}, started {0};
    try {
        parallel::ForEach(64, 4, [&](size_t i) {
            ++started;
            ++running;
            if (i == 3) {
                --running;
                throw std::runtime_error("step 3");
            }
            --running;
        });
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "step 3");
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_LE(started.load(), 64);
    // The caller's mask is as it was.
    EXPECT_FALSE(everySignalHeld());
}

} // namespace
