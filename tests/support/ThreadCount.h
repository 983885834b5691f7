// The process's thread count, for tests whose workers end on detached
// threads: a worker reports its end a little before its thread is gone, and
// a program that exits in between meets the leak check with a thread half
// torn down. Such tests wait for the count to come back down.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <thread>

namespace testsupport {

inline size_t ThreadCount()
{
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// The count to wait for: taken after one thread has come and gone, so that
// a helper thread the runtime starts with the first thread (ThreadSanitizer
// has one) is counted already.
inline size_t BaselineThreadCount()
{
    std::thread([] {}).join();
    return ThreadCount();
}

// True once at most `count` threads are left, false after the wait.
inline bool WaitForThreadCount(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (ThreadCount() > count) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
