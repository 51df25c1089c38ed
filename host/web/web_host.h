// The web page's host: the show computed in slices inside the engine's worker. The worker tells
// it how far to compute (a little ahead of the sound being played); at the first retrace edge at
// or after that time, and at the edge a run lands on, the host hands control back to the worker
// and the show waits, deep in its own flow of control, until the worker resumes it. What the
// edges and the samples are for (computed ahead, shown, heard) the player says
// (host/player/show_player.h). Frames are kept in a short ring until the worker takes them,
// oldest first, to send them to the page, which shows the one belonging to the sound being heard;
// the samples wait in a buffer until the worker sends them to the audio worklet. The FM chip's
// channel signals and register writes and the player's state at each edge go to the music view
// (music_view_feed.h).
#pragma once

#include <cstdint>
#include <vector>

#include "host/music_view/music_view_feed.h"
#include "host/pacing/frame_ring.h"
#include "host/player/show_player.h"
#include "machine/machine_host.h"

namespace gm {

class WebHost : public MachineHost {
  public:
    // `suspend` hands control to the page and returns when the page resumes the show.
    using Suspend = void (*)();

    WebHost(ShowPlayer& player, Suspend suspend);

    void onAudio(std::span<const int16_t> samples) override;
    void onChannelAudio(std::span<const FmChannelFrame> frames) override;
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;
    Ticks picturesSeenFrom() const override { return player_.picturesSeenFrom(); }

    ShowPlayer& player() { return player_; }
    // The show suspends at the first retrace edge at or after `t`.
    void runUntil(Ticks t) { runUntil_ = t; }
    // The music view the channel frames and the player's states at each edge go to, or none.
    void showMusic(MusicViewFeed* music) { music_ = music; }
    // The show stops at the next edge (a new session replaces it).
    void stop() { stopRequested_ = true; }

    // The edge the run landed on (its first frame shown), or -1 before.
    Ticks landedAt() const { return landedAt_; }
    // The oldest frame not taken yet (frames the ring no longer holds are passed over), or
    // nullptr when every frame computed so far has been taken.
    const FrameRing::Slot* takeFrame();
    // Samples computed since the page last took them, as floats in [-1, 1).
    std::vector<float>& pendingAudio() { return audio_; }

  private:
    ShowPlayer& player_;
    Suspend suspend_;
    Ticks runUntil_ = 0;
    Ticks landedAt_ = -1;
    int64_t latestNumber_ = 0;
    int64_t takenNumber_ = 0;
    bool stopRequested_ = false;
    MusicViewFeed* music_ = nullptr;
    std::vector<float> audio_;
    FrameRing frames_;
};

} // namespace gm
