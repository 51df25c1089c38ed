// The one narrow door between the emulated machine and the real world. The machine calls it at
// every vertical retrace edge (the picture, the audio rendered since the previous edge, the
// input due by now) and at every FM register write. It never learns about windows, files or
// wall-clock time.
#pragma once

#include <cstdint>
#include <span>

#include "machine/board/clock.h"
#include "machine/board/keyboard.h"
#include "machine/board/rom_font.h"
#include "machine/board/vga.h"
#include "machine/fm/fm_chip.h"

namespace gm {

// Thrown when the host asks the show to stop at once (window closed, Esc, end of a timed run).
struct ShowStopped {};

// What the adapter shows at one retrace edge. Valid only during the call.
struct FrameView {
    int64_t number = 0; // edges since power-on, counted from 1
    Ticks time = 0;
    const VgaState* vga = nullptr;
};

class MachineHost {
  public:
    virtual ~MachineHost() = default;
    // FM samples (mono, native rate) in order, with no gaps; called before each onRetrace and
    // whenever the machine's sample buffer fills.
    virtual void onAudio(std::span<const int16_t> samples) = 0;
    // Each FM channel's signal beside every sample of the onAudio that follows at once (as many
    // frames as it has samples), so also in order and with no gaps; only while the board's
    // channel taps are on (PcBoard::tapFmChannels).
    virtual void onChannelAudio(std::span<const FmChannelFrame> /*frames*/) {}
    virtual void onRetrace(const FrameView& frame) = 0;
    // Deliver the key events due by `now` to the keyboard. Returning false stops the show: the
    // machine throws ShowStopped.
    virtual bool pollInput(Ticks now, KeyboardController& keyboard) = 0;
    // No picture the adapter shows before this moment is seen (a run computing ahead to the
    // moment it lands at): the show may leave out drawing that only such pictures would show.
    virtual Ticks picturesSeenFrom() const { return 0; }
    // Every FM register write, stamped with its virtual time.
    virtual void onFmWrite(Ticks, uint8_t /*reg*/, uint8_t /*value*/) {}
};

// A host that shows nothing, hears nothing and never presses a key.
class NullHost : public MachineHost {
  public:
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView&) override {}
    bool pollInput(Ticks, KeyboardController&) override { return true; }
};

} // namespace gm
