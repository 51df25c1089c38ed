/*
 * Drives the devices from one clock. A port access is carried out at the current time, then
 * advanceTo moves the clock on and serves the retrace edges and timer interrupts it crosses in
 * time order, the edges through emitRetrace.
 */
#include "machine/board/pc_board.h"

#include <algorithm>
#include <optional>

#include "machine/video_bios.h"

namespace gm {

PcBoard::PcBoard(MachineHost& host) : host_(host), fm_(host) {
    biosSetMode(vga_, VideoMode::Text80x25, now_);
}

uint8_t PcBoard::in(uint16_t port) {
    std::optional<uint8_t> answer = vga_.in(port, now_);
    // The first device to answer ends the search, so a keyboard read is counted only when the VGA
    // leaves the port unanswered.
    if (!answer) answer = keyboard_.in(port);
    if (!answer) answer = fm_.in(port);
    const uint8_t value = answer.value_or(kFloatingBus);
    if (portObserver_ != nullptr) portObserver_->onPortAccess(now_, port, value, false);
    advanceTo(now_ + kBusAccessTicks);
    return value;
}

void PcBoard::out(uint16_t port, uint8_t value) {
    vga_.out(port, value);
    timer_.out(port, value, now_);
    fm_.out(port, value, now_);
    if (portObserver_ != nullptr) portObserver_->onPortAccess(now_, port, value, true);
    advanceTo(now_ + kBusAccessTicks);
}

void PcBoard::advanceTo(Ticks t) {
    for (;;) {
        const Ticks edge = retraceEdge(vga_, vga_.edgesSinceOrigin + 1);
        const Ticks interrupt = timer_.nextInterrupt;
        const Ticks next = std::min(edge, interrupt);
        if (next > t) break;
        now_ = next;
        // On a tie the retrace goes first; the interrupt follows in the next round at the same
        // tick.
        if (edge <= interrupt) {
            ++vga_.edgesSinceOrigin;
            emitRetrace(edge);
        } else {
            // The next interrupt is set before the handler runs, so a count the handler writes is
            // not overwritten.
            timer_.interruptRaised();
            if (timerInterrupt_ != nullptr) timerInterrupt_->onTimerInterrupt();
        }
    }
    now_ = t;
}

void PcBoard::emitRetrace(Ticks edge) {
    fm_.renderTo(edge);
    fm_.flush();
    ++retraceEdges_;
    lastEdge_ = edge;
    if (!fm_.atRetrace(retraceEdges_, edge)) fmSkipHeld_ = false;
    host_.onRetrace(FrameView{retraceEdges_, edge, &vga_});
    // The exception passes through advanceTo, leaving now_ at this edge instead of the requested
    // time.
    if (!host_.pollInput(edge, keyboard_)) throw ShowStopped{};
}

void PcBoard::finishAudio() {
    fm_.renderTo(now_);
    fm_.flush();
}

} // namespace gm
