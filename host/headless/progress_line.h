// A one-line progress report for a long headless run on a terminal: show time done of the
// total (or of an estimate of it) and the speed as a multiple of real time, redrawn in place a
// few times a second and closed with a newline at the end.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "host/outputs/output.h"

namespace gm {

class ProgressLine : public Output {
  public:
    using WallClock = std::function<double()>; // monotonic seconds

    struct Total {
        Ticks ticks = 0;
        bool estimate = false; // the run's own end decides; this is its nominal length
    };

    ProgressLine(std::FILE* out, std::string what, Total total, WallClock clock = steadySeconds);

    void onFrame(const FrameView& frame) override;
    void finish(Ticks endTime) override;

    // "recording show.mkv: 57.3 s of 115.0 s show time (49%), 12.4x real time"
    static std::string line(const std::string& what, double doneSeconds, double totalSeconds, bool estimate,
                            double speed);
    static double steadySeconds();

    static constexpr double kRedrawSeconds = 0.25;

  private:
    void draw(Ticks done, Ticks total, bool estimate, double now);

    std::FILE* out_;
    std::string what_;
    Total total_;
    WallClock clock_;
    double started_;
    double lastDraw_ = -1.0;
};

} // namespace gm
