// The emulated PC the show runs on: one virtual clock, an I/O bus with the VGA, the keyboard
// controller, the interval timer and the FM card behind it, the video BIOS functions, the ROM
// font and the screen state with its text output. The program's routines call these
// operations as they would on the real machine; the machine moves time forward only while they
// wait or touch a port, and hands every retrace edge to its host.
//
// The periodic tick's handler runs only at safe points: after an operation that let time pass
// and between the two polling loops of a retrace wait, never inside an operation and never
// inside itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "machine/clock.h"
#include "machine/fm_chip.h"
#include "machine/fm_port.h"
#include "machine/interval_timer.h"
#include "machine/keyboard.h"
#include "machine/machine_host.h"
#include "machine/numeric.h"
#include "machine/rom_font.h"
#include "machine/screen_state.h"
#include "machine/vga.h"

namespace gm {

// Thrown when the host asks the show to stop at once (window closed, Esc, end of a timed run).
struct ShowStopped {};

// Thrown by endProgram: the program has ended with this exit code.
struct ProgramEnded {
    int exitCode = 0;
};

// Sees every port access the program makes (not the polling inside a retrace wait).
class PortObserver {
  public:
    virtual ~PortObserver() = default;
    virtual void onPortAccess(Ticks time, uint16_t port, uint8_t value, bool isWrite) = 0;
};

// How often the program used some operations; for tests and figures.
struct MachineCounters {
    int64_t retraceWaits = 0;
    int64_t clearScreens = 0;
    int64_t modeSets = 0;
    int64_t tickRuns = 0;
};

class Machine {
  public:
    explicit Machine(MachineHost& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- display and input devices -------------------------------------------------------
    void setGraphicsMode();  // BIOS mode 13h
    void setTextMode80x50(); // BIOS mode 03h, then the 8 x 8 font into block 0
    void setDacColor(int16_t index, int16_t r, int16_t g, int16_t b);
    void waitRetrace();
    bool spaceHeld();
    int16_t readPaletteRegister(int16_t reg); // BIOS 1007h
    void locateRomFont();
    uint8_t fontRow(int code, int row) const;
    std::span<uint8_t> textCells();   // segment B800h
    std::span<uint8_t> frameBuffer(); // segment A000h, 320 x 200

    // --- FM chip and timer ---------------------------------------------------------------
    void oplWrite(int16_t reg, int16_t value);
    void setTimerRate(int16_t divisor);
    void armTick(TickHandler* handler, int16_t interruptCount);
    void enableTick();
    void disableTick();

    // --- screen state, text output, numeric rules ----------------------------------------
    void selectScreen(ScreenKind kind);
    void setTextSize(int16_t columns, int16_t rows);
    void setForeground(int16_t colour);
    void clearScreen();
    void printAt(int16_t row, int16_t column, int16_t colour, std::string_view text);
    float rnd() { return random_.next(); }
    [[noreturn]] void endProgram();

    // --- the bus, for the operations above and for tests ---------------------------------
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

    // --- the host's side -----------------------------------------------------------------
    void plugFmChip(FmChip* chip); // resets it to its power-on state
    void setPortObserver(PortObserver* observer) { portObserver_ = observer; }
    void keyEvent(uint8_t scanCode) { keyboard_.receive(scanCode); }
    // Let time pass with the program idle, as a wait at the DOS prompt would.
    void idleUntil(Ticks t);
    // Hand out the audio rendered so far (also done at every retrace edge).
    void flushAudio();
    // Render the audio up to the present moment and hand it out: the end of a run's sound.
    void finishAudio();

    // --- read-only views -----------------------------------------------------------------
    Ticks now() const { return now_; }
    const VgaState& vga() const { return vga_; }
    const ScreenState& screen() const { return screen_; }
    const IntervalTimer& timer() const { return timer_; }
    const PeriodicTick& tick() const { return tick_; }
    const RandomGenerator& random() const { return random_; }
    const MachineCounters& counters() const { return counters_; }
    const RomFontLocation& romFontLocation() const { return fontLocation_; }
    VideoMode startMode() const { return startMode_; }
    int64_t framesShown() const { return framesShown_; }

  private:
    void advanceTo(Ticks t);
    void busCycle();
    void safePoint();
    void emitRetrace(Ticks edge);
    void renderAudioTo(Ticks t);
    void biosSetMode(VideoMode mode);
    void loadCharacterGenerator(int height);
    void resetTextState(int16_t columns, int16_t rows);

    MachineHost& host_;
    Ticks now_ = 0;
    VgaState vga_;
    KeyboardController keyboard_;
    IntervalTimer timer_;
    PeriodicTick tick_;
    SilentFmChip silentChip_;
    FmPort fm_;
    FirmwareMemory firmware_;
    RomFontLocation fontLocation_;
    ScreenState screen_;
    RandomGenerator random_;
    MachineCounters counters_;
    PortObserver* portObserver_ = nullptr;
    VideoMode startMode_ = VideoMode::Text80x25;
    int64_t framesShown_ = 0;
};

} // namespace gm
