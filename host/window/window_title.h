// The window as a player: the keys that pause, seek and set the volume, where a seek goes, the
// volume's steps and the note in the title bar that says what the player does. These keys are
// the window's own and never reach the emulated keyboard; the show itself reads only Space.
// Pure logic; the window host acts on it.
#pragma once

#include <optional>
#include <string>

#include "machine/board/clock.h"

namespace gm {

enum class PlayerKey {
    Pause,   // K, Pause: pause or go on
    Back,    // Left: 5 s back
    Ahead,   // Right: 5 s ahead
    ToStart, // Home: the start of the show
    Mute,    // M: sound off or on again
    Louder,  // Up: the volume a step up
    Quieter, // Down: the volume a step down
};

inline constexpr double kSeekStepSeconds = 5.0;

// Where a seek from the show time `from` goes (Back, Ahead or ToStart): never before the
// start, and with a stop time `until`, before it (the run then lands on its last frame).
Ticks seekTarget(PlayerKey key, Ticks from, std::optional<Ticks> until);

// The sound card's volume in steps of 10 %, from 0 to 100 % (the samples as they are), and
// mute, which keeps the volume to come back to.
class Volume {
  public:
    static constexpr int kSteps = 10;

    void louder();
    void quieter();
    void toggleMute() { muted_ = !muted_; }
    bool muted() const { return muted_; }
    int percent() const { return steps_ * 100 / kSteps; }
    // The gain the card plays at: the square of the volume, so that a step sounds about as
    // large at any level (50 % is -12 dB, about half as loud); 0 when muted.
    float gain() const;

  private:
    int steps_ = kSteps;
    bool muted_ = false;
};

// What the title bar notes beside the show's name, each only when given.
struct TitleNotes {
    bool paused = false;
    std::optional<Ticks> seekingTo; // a seek computing ahead to this moment
    std::optional<Ticks> at;        // the moment shown (a seek just landed, or paused)
    bool muted = false;
    std::optional<int> volumePercent; // a volume just set
    friend bool operator==(const TitleNotes&, const TitleNotes&) = default;
};

// "Gravel Moon", "Gravel Moon — paused at 1:05", "Gravel Moon — seeking to 0:40 — muted".
std::string windowTitle(const TitleNotes& notes);
// A show time as minutes and seconds, "1:05", or with hours, "1:02:03".
std::string showTimeText(Ticks t);

} // namespace gm
