// Work spread over a few threads, one way for the programs and the
// stand-in. Nothing here knows the product.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

// Runs work(i) once for every i below count, on the calling thread and on up
// to `helpers` more threads, and returns once every call has returned. The
// helpers start with every signal blocked, so a signal sent to the process
// reaches the caller's thread as before (one that holds it keeps holding
// it): no helper runs a handler or is ended by a signal half way through its
// work (where the mask cannot be set, none is started). A helper that
// cannot be started leaves its share to the others. The
// first exception a call throws is thrown again here once every thread has
// stopped; calls not begun by then are not made.
template <class Work> void ForEach(size_t count, size_t helpers, Work &&work)
{
    std::atomic<size_t> next {0};
    std::atomic<bool> failed {false};
    std::exception_ptr first;
    std::mutex firstMutex;
    auto run = [&] {
        for (size_t i; !failed.load() && (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard guard(firstMutex);
                if (!first)
                    first = std::current_exception();
                failed = true;
            }
        }
    };
    if (helpers >= count)
        helpers = count == 0 ? 0 : count - 1;
    std::vector<std::thread> threads;
    if (helpers > 0) {
        // New threads take the mask of the thread that starts them.
        sigset_t all, before;
        ::sigfillset(&all);
        if (::pthread_sigmask(SIG_BLOCK, &all, &before) == 0) {
            try {
                threads.reserve(helpers);
                while (threads.size() < helpers)
                    threads.emplace_back(run);
            } catch (const std::system_error &) {
                // No more threads: those started and this one do the rest.
            } catch (const std::bad_alloc &) {
            }
            ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        }
    }
    run();
    for (std::thread &t : threads)
        t.join();
    if (first)
        std::rethrow_exception(first);
}

} // namespace parallel
