// The web page's host: the show computed in slices inside the engine's worker. The worker tells
// it how far to compute (a little ahead of the sound being played); at the first retrace edge at
// or after that time the host hands control back to the worker and the show waits, deep in its
// own flow of control, until the worker resumes it. Frames are kept in a short ring until the
// worker takes them, oldest first, to send them to the page, which shows the one belonging to
// the sound being heard; the samples wait in a buffer until the worker sends them to the audio
// worklet.
//
// A run may start later than the show's start (a link to a moment): until then the show runs
// as fast as it can, its frames not scanned out and its samples dropped, as a headless run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/control/chip_snapshots.h"
#include "host/control/scan_code.h"
#include "host/control/show_control.h"
#include "host/pacing/frame_ring.h"
#include "machine/machine_host.h"

namespace gm {

class WebHost : public MachineHost {
  public:
    // `suspend` hands control to the page and returns when the page resumes the show.
    using Suspend = void (*)();

    // `control` holds the scripted keys (?keys=, as --keys); the page stops the show itself.
    WebHost(Ticks startAt, ShowControl control, Suspend suspend);

    void onAudio(std::span<const int16_t> samples) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;

    // The show suspends at the first retrace edge at or after `t`.
    void runUntil(Ticks t) { runUntil_ = t; }
    // A key of the page's keyboard; it reaches the emulated keyboard at the next edge.
    void key(ScanCode code, bool pressed) { liveKeys_.push_back({code, pressed}); }
    // The show stops at the next edge.
    void stop() { stopRequested_ = true; }

    // The trail of chip snapshots the run leaves as it plays, on `board`.
    void follow(SnapshotTrail* trail, const PcBoard* board) {
        trail_ = trail;
        board_ = board;
    }
    const ShowControl& control() const { return control_; }

    Ticks startAt() const { return startAt_; }
    // The first sample the page plays: the one at the start time.
    int64_t firstSample() const { return fmSamplesAt(startAt_); }
    Ticks latestEdge() const { return latestEdge_; }
    bool escapePressed() const { return control_.escapePressed(); }
    const FrameRing& frames() const { return frames_; }
    // The oldest frame not taken yet (frames the ring no longer holds are passed over), or
    // nullptr when every frame computed so far has been taken.
    const FrameRing::Slot* takeFrame();
    // Samples computed since the page last took them, as floats in [-1, 1).
    std::vector<float>& pendingAudio() { return audio_; }

  private:
    struct LiveKey {
        ScanCode code;
        bool pressed = false;
    };

    Ticks startAt_;
    ShowControl control_;
    Suspend suspend_;
    Ticks runUntil_;
    Ticks latestEdge_ = -1;
    int64_t latestNumber_ = 0;
    int64_t takenNumber_ = 0;
    int64_t samplesSeen_ = 0;
    bool stopRequested_ = false;
    std::vector<LiveKey> liveKeys_;
    SnapshotTrail* trail_ = nullptr;
    const PcBoard* board_ = nullptr;
    std::vector<float> audio_;
    FrameRing frames_;
};

} // namespace gm
