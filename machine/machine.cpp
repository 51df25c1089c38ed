#include "machine/machine.h"

#include <algorithm>

namespace gm {

namespace {

constexpr uint16_t kKeyboardData = 0x60;

// Runs the tick handler with the running flag raised, lowering it however the handler leaves.
struct RunningGuard {
    bool& flag;
    explicit RunningGuard(bool& f) : flag(f) { flag = true; }
    ~RunningGuard() { flag = false; }
};

} // namespace

Machine::Machine(MachineHost& host) : host_(host) {
    fm_.chip = &silentChip_;
    vga_.mode = startMode_;
    vga_.dac = defaultDac(startMode_);
    vga_.attributePalette = defaultAttributePalette(startMode_);
    for (size_t i = 0; i < vga_.textMemory.size(); i += 2) {
        vga_.textMemory[i] = ' ';
        vga_.textMemory[i + 1] = 0x07;
    }
    loadCharacterGenerator(cellHeight(startMode_));
}

void Machine::plugFmChip(FmChip* chip) {
    fm_.chip = chip != nullptr ? chip : &silentChip_;
    fm_.chip->reset();
}

// --- time --------------------------------------------------------------------------------

void Machine::advanceTo(Ticks t) {
    for (;;) {
        const Ticks edge = retraceEdge(vga_, vga_.edgesSinceOrigin + 1);
        const Ticks interrupt = timer_.nextInterrupt;
        const Ticks next = std::min(edge, interrupt);
        if (next > t) break;
        now_ = next;
        if (edge <= interrupt) {
            ++vga_.edgesSinceOrigin;
            emitRetrace(edge);
        } else {
            timer_.nextInterrupt += timer_.period();
            ++timer_.biosTickCount;
            tick_.onInterrupt();
        }
    }
    now_ = t;
}

void Machine::idleUntil(Ticks t) {
    if (t > now_) advanceTo(t);
}

void Machine::emitRetrace(Ticks edge) {
    renderAudioTo(edge);
    flushAudio();
    ++framesShown_;
    host_.onRetrace(FrameView{framesShown_, edge, &vga_});
    if (!host_.pollInput(edge, keyboard_)) throw ShowStopped{};
}

void Machine::busCycle() { advanceTo(now_ + kBusAccessTicks); }

void Machine::safePoint() {
    while (tick_.due && tick_.enabled && !tick_.running && tick_.handler != nullptr) {
        tick_.due = false;
        ++counters_.tickRuns;
        RunningGuard guard(tick_.running);
        tick_.handler->onTick();
    }
}

// --- audio -------------------------------------------------------------------------------

void Machine::renderAudioTo(Ticks t) {
    int64_t due = fmSamplesAt(t) - fm_.samplesRendered;
    while (due > 0) {
        const size_t room = fm_.pending.size() - fm_.pendingCount;
        const size_t n = static_cast<size_t>(std::min<int64_t>(due, static_cast<int64_t>(room)));
        fm_.chip->generate(fm_.pending.data() + fm_.pendingCount, n);
        fm_.output.apply(fm_.pending.data() + fm_.pendingCount, n);
        fm_.pendingCount += n;
        fm_.samplesRendered += static_cast<int64_t>(n);
        due -= static_cast<int64_t>(n);
        if (fm_.pendingCount == fm_.pending.size()) flushAudio();
    }
}

void Machine::finishAudio() {
    renderAudioTo(now_);
    flushAudio();
}

void Machine::flushAudio() {
    if (fm_.pendingCount == 0) return;
    host_.onAudio(std::span<const int16_t>(fm_.pending.data(), fm_.pendingCount));
    fm_.pendingCount = 0;
}

// --- the bus -----------------------------------------------------------------------------

uint8_t Machine::in(uint16_t port) {
    uint8_t value = 0xFF;
    switch (port) {
    case kInputStatus1: {
        const bool retrace = inVerticalRetrace(vga_, now_);
        value = retrace ? static_cast<uint8_t>((1u << kVerticalRetraceBit) | (1u << kDisplayDisabledBit)) : 0;
        break;
    }
    case kKeyboardData: value = keyboard_.data; break;
    case kFmAddressStatus: value = kFmIdleStatus; break;
    default: break;
    }
    if (portObserver_ != nullptr) portObserver_->onPortAccess(now_, port, value, false);
    busCycle();
    return value;
}

void Machine::out(uint16_t port, uint8_t value) {
    switch (port) {
    case kDacWriteIndex:
        vga_.dacPort.writeIndex = value;
        vga_.dacPort.component = 0;
        break;
    case kDacData: {
        const size_t at = size_t{vga_.dacPort.writeIndex} * 3 + vga_.dacPort.component;
        vga_.dac[at] = value & 0x3F;
        if (++vga_.dacPort.component == 3) {
            vga_.dacPort.component = 0;
            ++vga_.dacPort.writeIndex;
        }
        break;
    }
    case kPitModeControl: timer_.writeMode(value); break;
    case kPitChannel0Data: timer_.writeData(value, now_); break;
    case kFmAddressStatus: fm_.selectedRegister = value; break;
    case kFmData:
        renderAudioTo(now_);
        fm_.chip->write(fm_.selectedRegister, value);
        host_.onFmWrite(now_, fm_.selectedRegister, value);
        break;
    default: break;
    }
    if (portObserver_ != nullptr) portObserver_->onPortAccess(now_, port, value, true);
    busCycle();
}

// --- display and input -------------------------------------------------------------------

void Machine::setDacColor(int16_t index, int16_t r, int16_t g, int16_t b) {
    out(kDacWriteIndex, static_cast<uint8_t>(index));
    out(kDacData, static_cast<uint8_t>(r));
    out(kDacData, static_cast<uint8_t>(g));
    out(kDacData, static_cast<uint8_t>(b));
    safePoint();
}

void Machine::waitRetrace() {
    ++counters_.retraceWaits;
    // While the retrace bit is set, read again.
    while ((in(kInputStatus1) & (1u << kVerticalRetraceBit)) != 0) {
    }
    safePoint();
    // Until it is set again: the reads land every bus cycle, so the loop ends with the first
    // read at or after the next edge. Computed at once rather than read by read.
    const Ticks edge = nextRetraceEdgeAfter(vga_, now_);
    const Ticks reads = (edge - now_ + kBusAccessTicks - 1) / kBusAccessTicks;
    advanceTo(now_ + (reads + 1) * kBusAccessTicks);
    safePoint();
}

bool Machine::spaceHeld() {
    const bool held = in(kKeyboardData) == kScanSpace;
    safePoint();
    return held;
}

std::span<uint8_t> Machine::textCells() { return {vga_.textMemory.data(), vga_.textMemory.size()}; }

std::span<uint8_t> Machine::frameBuffer() { return {vga_.graphicsMemory.data(), kGraphicsBytes}; }

// --- FM chip and timer -------------------------------------------------------------------

void Machine::oplWrite(int16_t reg, int16_t value) {
    out(kFmAddressStatus, static_cast<uint8_t>(reg));
    in(kFmAddressStatus);
    out(kFmData, static_cast<uint8_t>(value));
    for (int i = 0; i < 7; ++i) in(kFmAddressStatus);
    safePoint();
}

void Machine::setTimerRate(int16_t divisor) {
    const auto d = static_cast<uint16_t>(divisor);
    out(kPitModeControl, 0x34); // counter 0, low then high byte, mode 2, binary
    out(kPitChannel0Data, static_cast<uint8_t>(d & 0xFF));
    out(kPitChannel0Data, static_cast<uint8_t>(d >> 8));
    safePoint();
}

void Machine::armTick(TickHandler* handler, int16_t interruptCount) {
    tick_.handler = handler;
    tick_.interruptCount = interruptCount;
    tick_.counted = 0;
}

void Machine::enableTick() {
    tick_.enabled = true;
    tick_.counted = 0;
    tick_.due = false;
}

void Machine::disableTick() {
    tick_.enabled = false;
    tick_.due = false;
}

} // namespace gm
