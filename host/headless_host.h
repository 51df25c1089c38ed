// The headless host: no window, no audio device; the show runs as fast as the machine can
// compute it, optionally stopping at a given show time.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/machine_host.h"

namespace gm {

class HeadlessHost : public MachineHost {
  public:
    explicit HeadlessHost(std::optional<Ticks> until = std::nullopt) : until_(until) {}

    void onAudio(std::span<const int16_t> samples) override {
        samplesReceived_ += static_cast<int64_t>(samples.size());
    }
    void onRetrace(const FrameView& frame) override { lastFrame_ = frame.number; }
    bool pollInput(Ticks now, KeyboardController&) override { return !until_ || now < *until_; }

    int64_t framesReceived() const { return lastFrame_; }
    int64_t samplesReceived() const { return samplesReceived_; }

  private:
    std::optional<Ticks> until_;
    int64_t lastFrame_ = 0;
    int64_t samplesReceived_ = 0;
};

} // namespace gm
