/*
 * Reads and sleeps on the same steady clock, so a deadline computed from wallNowNs() can go
 * straight to sleepUntilNs().
 */
#include "host/common/wall_time.h"

#include <chrono>
#include <thread>

namespace gm {

int64_t wallNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntilNs(int64_t wallNs) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wallNs)));
}

} // namespace gm
