/*
 * Redraws one terminal line as frames arrive, at most once per kRedrawSeconds of the clock passed
 * in. onFrame() and finish() both go through draw(), which works out the speed as show time over
 * clock time since construction. line() only formats what it is given, so it can be used without a
 * terminal or a clock.
 */
#include "host/headless/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace gm {

ProgressLine::ProgressLine(std::FILE* out, std::string what, Total total, WallClock clock)
    : out_(out), what_(std::move(what)), total_(total), clock_(std::move(clock)), started_(clock_()) {}

double ProgressLine::steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string ProgressLine::line(const std::string& what, double doneSeconds, double totalSeconds,
                               bool estimate, double speed) {
    // Rounded down, so that nearly done does not read as done: 114.9 s of 115 s gives 99.
    int percent = totalSeconds > 0 ? static_cast<int>(std::floor(100.0 * doneSeconds / totalSeconds)) : 0;
    percent = std::clamp(percent, 0, estimate ? 99 : 100); // an estimate is never done before the end
    char text[256];
    // An exact total is raised to the time done if the run passes it; an estimate stays as given,
    // marked with "~".
    std::snprintf(text, sizeof text, "%s: %.1f s of %s%.1f s show time (%d%%), %.1fx real time", what.c_str(),
                  doneSeconds, estimate ? "~" : "", std::max(totalSeconds, estimate ? 0.0 : doneSeconds),
                  percent, speed);
    return text;
}

void ProgressLine::draw(Ticks done, Ticks total, bool estimate, double now) {
    const double elapsed = now - started_;
    const double speed = elapsed > 0 ? ticksToSeconds(done) / elapsed : 0.0;
    // Back to the line's start, the new text, then clear whatever an older, longer one left.
    std::fprintf(out_, "\r%s\x1b[K",
                 line(what_, ticksToSeconds(done), ticksToSeconds(total), estimate, speed).c_str());
    std::fflush(out_);
    lastDraw_ = now;
}

void ProgressLine::onFrame(const FrameView& frame) {
    if (frame.number == 0) return; // the power-on screen: nothing done yet
    const double now = clock_();
    // lastDraw_ starts at -1, which lets the first frame after the power-on screen draw without
    // waiting.
    if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawSeconds) return;
    draw(frame.time, total_.ticks, total_.estimate, now);
}

void ProgressLine::finish(Ticks endTime) {
    // Skips the redraw interval and takes the end as its own exact total, so the closing line has
    // no "~".
    draw(endTime, endTime, false, clock_());
    std::fputc('\n', out_);
    std::fflush(out_);
}

} // namespace gm
