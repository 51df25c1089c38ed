// When the mouse cursor is shown over the window: never in fullscreen, and in a window only
// until the mouse has rested for two seconds; a movement shows it again. Pure arithmetic on
// wall times passed in.
#pragma once

#include <cstdint>

namespace gm {

inline constexpr int64_t kCursorRestNs = 2'000'000'000;

class CursorIdle {
  public:
    explicit CursorIdle(int64_t startNs) : movedNs_(startNs) {}
    void moved(int64_t nowNs) { movedNs_ = nowNs; }
    bool shown(int64_t nowNs, bool fullscreen) const {
        return !fullscreen && nowNs - movedNs_ < kCursorRestNs;
    }

  private:
    int64_t movedNs_;
};

} // namespace gm
