// The music view's feed beside a host: every channel frame and register write the machine gives,
// and the player's state at every retrace edge, go to the music view's pictures as well as to
// the host (also while a run computes ahead, so that the scopes have the sound before a start).
#pragma once

#include "host/outputs/music_view_pictures.h"
#include "machine/machine_host.h"

namespace gm {

class MusicViewTap : public MachineHost {
  public:
    MusicViewTap(MachineHost& host, MusicViewPictures& pictures) : host_(host), pictures_(pictures) {}
    void onAudio(std::span<const int16_t> samples) override { host_.onAudio(samples); }
    void onChannelAudio(std::span<const FmChannelFrame> frames) override {
        pictures_.push(frames);
        host_.onChannelAudio(frames);
    }
    void onRetrace(const FrameView& frame) override {
        pictures_.atEdge();
        host_.onRetrace(frame);
    }
    bool pollInput(Ticks now, KeyboardController& keyboard) override {
        return host_.pollInput(now, keyboard);
    }
    Ticks picturesSeenFrom() const override { return host_.picturesSeenFrom(); }
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override {
        pictures_.chipWrite(time, reg, value);
        host_.onFmWrite(time, reg, value);
    }

  private:
    MachineHost& host_;
    MusicViewPictures& pictures_;
};

} // namespace gm
