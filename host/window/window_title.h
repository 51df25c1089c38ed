// The window's side of the player: the keys that drive it (the player's moves, and the window's
// own volume), the volume's steps, and the note in the title bar that says what the player does.
// These keys are the window's own and never reach the emulated keyboard; the show itself reads
// only Space.
#pragma once

#include <optional>
#include <string>

#include "host/player/show_player.h"
#include "machine/board/clock.h"

namespace gm {

// A key of the window's player: a move, or the sound card's level.
struct WindowKey {
    enum class Kind { Move, Mute, Louder, Quieter, View }; // View: what the window shows (V)
    Kind kind = Kind::Move;
    Move move = Move::PlayOrPause;
    double value = 0;     // a digit's tenths
    bool repeats = false; // acts again while held down
};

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
    std::optional<Ticks> seekingTo{}; // a run computing ahead to this moment
    std::optional<Ticks> at{};        // the moment shown (a move just landed, or paused)
    std::optional<int64_t> frame{};   // the frame a step just landed on
    std::string scene{};              // the scene a chapter move just went to
    bool muted = false;
    std::optional<int> volumePercent{}; // a volume just set
    std::string view{};                 // what the window shows, just changed (or why it cannot)
    friend bool operator==(const TitleNotes&, const TitleNotes&) = default;
};

// "Gravel Moon", "Gravel Moon — paused at 1:05", "Gravel Moon — seeking to 0:40 — muted",
// "Gravel Moon — paused at 0:12, frame 841", "Gravel Moon — at 0:48, rotozoomer",
// "Gravel Moon — music view beside the show".
std::string windowTitle(const TitleNotes& notes);
// A show time as minutes and seconds, "1:05", or with hours, "1:02:03".
std::string showTimeText(Ticks t);

} // namespace gm
