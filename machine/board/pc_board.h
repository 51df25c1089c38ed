// The PC the program runs on, all but its processor: the virtual clock, the I/O bus with the
// devices on it (VGA, keyboard controller, interval timer, FM card) and the firmware ROMs.
// Time moves only when asked to: a port access costs one bus cycle, and advancing the clock
// raises the timer's interrupts and, at each vertical retrace edge, hands the host the picture
// and the audio rendered since the previous edge and takes its input.
// Every device sees every port access and answers only for its own ports; a read that no
// device answers sees a floating bus (FFh). At power-on the BIOS has set mode 03h, as the
// DOS prompt leaves it.
// Not emulated: the processor (the program runs natively), DMA, the interrupt controller's
// masks and priorities.
#pragma once

#include <cstdint>

#include "machine/board/clock.h"
#include "machine/board/interval_timer.h"
#include "machine/board/keyboard.h"
#include "machine/board/rom_font.h"
#include "machine/board/vga.h"
#include "machine/fm/fm_card.h"
#include "machine/fm/fm_chip.h"
#include "machine/machine_host.h"

namespace gm {

inline constexpr uint8_t kFloatingBus = 0xFF;

// Sees every port access the program makes (not the polling inside a retrace wait).
class PortObserver {
  public:
    virtual ~PortObserver() = default;
    virtual void onPortAccess(Ticks time, uint16_t port, uint8_t value, bool isWrite) = 0;
};

class PcBoard : public FmSnapshotSource {
  public:
    explicit PcBoard(MachineHost& host);
    PcBoard(const PcBoard&) = delete;
    PcBoard& operator=(const PcBoard&) = delete;

    // --- the bus: each access takes one bus cycle --------------------------------------
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

    // --- time ----------------------------------------------------------------------------
    // Moves the clock to t, raising every timer interrupt and retrace edge due by then.
    void advanceTo(Ticks t);
    // Lets time pass with the program idle, as a wait at the DOS prompt would.
    void idleUntil(Ticks t) {
        if (t > now_) advanceTo(t);
    }
    // What the timer's interrupt line drives; null: nothing is hooked.
    void connectTimerInterrupt(TimerInterruptSink* sink) { timerInterrupt_ = sink; }

    // --- the host's side -----------------------------------------------------------------
    void plugFmChip(FmChip* chip) { fm_.plug(chip); }
    // Each FM channel's signal to the host beside the mix (MachineHost::onChannelAudio), or not;
    // off at power-on. False, and the taps off, when the chip plugged in cannot give them (turn
    // them on after plugging the chip).
    bool tapFmChannels(bool on) { return fm_.tapChannels(on); }
    void setPortObserver(PortObserver* observer) { portObserver_ = observer; }
    void keyEvent(uint8_t scanCode) { keyboard_.receive(scanCode); }
    // Hand out the audio rendered so far (also done at every retrace edge).
    void flushAudio() { fm_.flush(); }
    // The FM chip at the latest retrace edge (call it from the host's onRetrace); false where
    // its core cannot save its state.
    bool snapshotFm(FmSnapshot& out) const override { return fm_.snapshot(retraceEdges_, lastEdge_, out); }
    // The run goes on without the FM chip up to the snapshot's retrace edge, where the chip takes
    // the snapshot's state (see FmCard). The snapshot must outlive that edge.
    void skipFmUntil(const FmSnapshot& snapshot) { fm_.skipChipUntil(snapshot); }
    // False once a skip came to an edge other than its snapshot's (the sound is then silent).
    bool fmSkipHeld() const { return fmSkipHeld_; }
    // Render the audio up to the present moment and hand it out: the end of a run's sound.
    void finishAudio();

    // --- views -----------------------------------------------------------------------------
    Ticks now() const { return now_; }
    VgaState& vga() { return vga_; } // the adapter's memory, as the BIOS and the program write it
    const VgaState& vga() const { return vga_; }
    const IntervalTimer& timer() const { return timer_; }
    const FmCardState& fmCard() const { return fm_.state(); }
    const FirmwareMemory& firmware() const { return firmware_; }
    // Vertical retrace edges since power-on, each handed to the host.
    int64_t retraceEdges() const { return retraceEdges_; }

  private:
    void emitRetrace(Ticks edge);

    MachineHost& host_;
    Ticks now_ = 0;
    VgaState vga_;
    KeyboardController keyboard_;
    IntervalTimer timer_;
    FmCard fm_;
    FirmwareMemory firmware_;
    TimerInterruptSink* timerInterrupt_ = nullptr;
    PortObserver* portObserver_ = nullptr;
    int64_t retraceEdges_ = 0;
    Ticks lastEdge_ = 0;
    bool fmSkipHeld_ = true;
};

} // namespace gm
