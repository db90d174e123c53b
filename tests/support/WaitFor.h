#pragma once

#include <chrono>
#include <thread>

namespace inkora::test {

// Polls predicate every 10 ms until it holds (true) or limit has passed (false), for results that another
// thread or process produces.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace inkora::test
