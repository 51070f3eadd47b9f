// Helpers of the web tests: pictures to serve, and waiting on the network
// with a bound in wall-clock time (transfers run in real time, whatever the
// engine's clock says).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace web_tests {

// A PNG file of w x h pixels of one colour.
std::string pngBytes(int w, int h, unsigned char r, unsigned char g, unsigned char b);

// Calls `step` until `done` holds or `limit` has passed; true when it held.
inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace web_tests
