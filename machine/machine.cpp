// The device-level operations: DAC, retrace wait, keyboard, the BIOS and DOS calls, the FM
// card, the timer and the periodic tick with its safe points.
#include "machine/machine.h"

#include "machine/video_bios.h"

namespace gm {

namespace {

// Runs the tick handler with the running flag raised, lowering it however the handler leaves.
struct RunningGuard {
    bool& flag;
    explicit RunningGuard(bool& f) : flag(f) { flag = true; }
    ~RunningGuard() { flag = false; }
};

} // namespace

Machine::Machine(MachineHost& host) : host_(host), board_(host), startMode_(board_.vga().mode) {
    board_.connectTimerInterrupt(this);
}

void Machine::safePoint() {
    while (tick_.due && tick_.enabled && !tick_.running && tick_.handler != nullptr) {
        tick_.due = false;
        ++counters_.tickRuns;
        RunningGuard guard(tick_.running);
        tick_.handler->onTick();
    }
}

// --- display and input -------------------------------------------------------------------

void Machine::setMode(VideoMode mode) {
    ++counters_.modeSets;
    biosSetMode(board_.vga(), mode, board_.now());
}

void Machine::setGraphicsMode() {
    setMode(VideoMode::Graphics320x200);
    safePoint();
}

void Machine::setTextMode80x50() {
    setMode(VideoMode::Text80x25);
    biosLoad8x8Font(board_.vga());
    safePoint();
}

void Machine::setDacColor(int16_t index, int16_t r, int16_t g, int16_t b) {
    board_.out(kDacWriteIndex, static_cast<uint8_t>(index));
    board_.out(kDacData, static_cast<uint8_t>(r));
    board_.out(kDacData, static_cast<uint8_t>(g));
    board_.out(kDacData, static_cast<uint8_t>(b));
    safePoint();
}

void Machine::waitRetrace() {
    ++counters_.retraceWaits;
    // While the retrace bit is set, read again.
    while ((board_.in(kInputStatus1) & (1u << kVerticalRetraceBit)) != 0) {
    }
    safePoint();
    // Until it is set again: the reads land every bus cycle, so the loop ends with the first
    // read at or after the next edge. Computed at once rather than read by read.
    const Ticks now = board_.now();
    const Ticks edge = nextRetraceEdgeAfter(board_.vga(), now);
    const Ticks reads = (edge - now + kBusAccessTicks - 1) / kBusAccessTicks;
    board_.advanceTo(now + (reads + 1) * kBusAccessTicks);
    safePoint();
}

bool Machine::pictureMayBeSeen(int redrawEdges) const {
    const Ticks seenFrom = host_.picturesSeenFrom();
    if (seenFrom <= board_.now()) return true;
    // The edges the picture would be shown at, and one more to spare.
    Ticks edge = board_.now();
    for (int k = 0; k <= redrawEdges; ++k) edge = nextRetraceEdgeAfter(board_.vga(), edge);
    return edge >= seenFrom;
}

bool Machine::spaceHeld() {
    const bool held = board_.in(kKeyboardData) == kScanSpace;
    safePoint();
    return held;
}

int16_t Machine::readPaletteRegister(int16_t reg) {
    const int16_t value = biosReadPaletteRegister(board_.vga(), reg);
    safePoint();
    return value;
}

void Machine::locateRomFont() { fontLocation_ = findRomFont(board_.firmware()); }

uint8_t Machine::fontRow(int code, int row) const {
    return romFontRow(board_.firmware(), fontLocation_, code, row);
}

std::span<uint8_t> Machine::textCells() { return board_.vga().textMemory; }

std::span<uint8_t> Machine::frameBuffer() { return {board_.vga().graphicsMemory.data(), kGraphicsBytes}; }

// --- FM chip and timer -------------------------------------------------------------------

void Machine::oplWrite(int16_t reg, int16_t value) {
    board_.out(kFmAddressStatus, static_cast<uint8_t>(reg));
    board_.in(kFmAddressStatus);
    board_.out(kFmData, static_cast<uint8_t>(value));
    for (int i = 0; i < 7; ++i) board_.in(kFmAddressStatus);
    safePoint();
}

void Machine::setTimerRate(int16_t divisor) {
    const auto d = static_cast<uint16_t>(divisor);
    board_.out(kPitModeControl, 0x34); // counter 0, low then high byte, mode 2, binary
    board_.out(kPitChannel0Data, static_cast<uint8_t>(d & 0xFF));
    board_.out(kPitChannel0Data, static_cast<uint8_t>(d >> 8));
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
