#include "host/music_view/heard_row.h"

#include <algorithm>

namespace gm {

namespace {

constexpr int kTickCounterMask = 0x3FFF; // the player's arpeggio counter wraps at 16384

int16_t positionsOf(const Song& song) {
    return std::clamp(song.songLength, int16_t{1}, static_cast<int16_t>(kMaxPositions));
}

// Before its first tick the player's state is as constructed (nothing processed yet).
bool beforeFirstTick(const PlayerState& state) { return state.arpCounter == 0 && state.tickCount == 0.0f; }

} // namespace

HeardRow rowBeforeNext(const Song& song, const PlayerState& state) {
    if (beforeFirstTick(state)) return {.orderPos = 0, .row = 0, .speed = state.speed, .started = false};
    HeardRow heard{.orderPos = state.orderPos,
                   .row = static_cast<int16_t>(state.row - 1),
                   .speed = state.speed,
                   .started = true};
    if (heard.row < 0) {
        heard.row = kTrackRows - 1;
        heard.orderPos =
            static_cast<int16_t>(state.orderPos > 0 ? state.orderPos - 1 : positionsOf(song) - 1);
    }
    return heard;
}

void HeardRowTracker::reset() {
    last_ = {};
    heard_ = {};
    seen_ = false;
}

const HeardRow& HeardRowTracker::observe(const Song& song, const PlayerState& state) {
    if (!seen_) {
        seen_ = true;
        last_ = state;
        heard_ = rowBeforeNext(song, state);
        return heard_;
    }
    const int ticks = (state.arpCounter - last_.arpCounter) & kTickCounterMask;
    // The player steps a row on the tick that finds its tick count equal to its speed, sets it
    // to 0, and counts the tick: so the first step after `last_` comes `speed - tickCount + 1`
    // ticks on, and leaves the count at 1 plus the ticks after it.
    const float countLeft = static_cast<float>(last_.speed) - last_.tickCount;
    const bool steps = countLeft >= 0.0f && countLeft + 1.0f <= static_cast<float>(ticks);
    if (ticks == 0) {
        heard_.speed = state.speed;
    } else if (!steps) {
        if (state.tickCount == last_.tickCount + static_cast<float>(ticks)) {
            heard_.speed = state.speed;
        } else {
            heard_ = rowBeforeNext(song, state); // not the state that came after the last one
        }
    } else {
        const float afterStep = 1.0f + static_cast<float>(ticks) - (countLeft + 1.0f);
        if (state.tickCount == afterStep) {
            heard_ = {.orderPos = last_.orderPos, .row = last_.row, .speed = state.speed, .started = true};
        } else {
            heard_ = rowBeforeNext(song, state); // more than one row step since the last look
        }
    }
    last_ = state;
    return heard_;
}

} // namespace gm
