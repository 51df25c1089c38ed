// The runtime the show's code calls: the display, input, FM-chip and timer operations, the
// video BIOS and DOS calls, the screen state with its text output and the numeric rules, all
// resting on the emulated PC board underneath (machine/pc_board.h). The operations touch the
// board's ports and memory as the program would on the real machine, so time passes only
// while they wait or touch a port.
//
// The periodic tick's handler runs only at safe points: after an operation that let time pass
// and between the two polling loops of a retrace wait, never inside an operation and never
// inside itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "machine/board/clock.h"
#include "machine/board/interval_timer.h"
#include "machine/board/keyboard.h"
#include "machine/board/pc_board.h"
#include "machine/board/rom_font.h"
#include "machine/board/vga.h"
#include "machine/machine_host.h"
#include "machine/numeric.h"
#include "machine/periodic_tick.h"
#include "machine/screen_state.h"

namespace gm {

// Thrown by endProgram: the program has ended with this exit code.
struct ProgramEnded {
    int exitCode = 0;
};

// How often the program used some operations; for tests and figures.
struct MachineCounters {
    int64_t retraceWaits = 0;
    int64_t clearScreens = 0;
    int64_t modeSets = 0;
    int64_t tickRuns = 0;
};

class Machine : private TimerInterruptSink {
  public:
    explicit Machine(MachineHost& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- display and input devices -------------------------------------------------------
    void setGraphicsMode();  // BIOS mode 13h
    void setTextMode80x50(); // BIOS mode 03h, then the 8 x 8 font into block 0
    void setDacColor(int16_t index, int16_t r, int16_t g, int16_t b);
    void waitRetrace();
    // Whether a picture drawn now can be seen before `redrawEdges` more retrace edges have
    // passed, after which the scene draws the next one afresh. A scene may leave out drawing
    // that no one sees, if it draws the picture it leaves on screen when it ends.
    bool pictureMayBeSeen(int redrawEdges) const;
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

    // --- the board underneath: its clock, bus and devices, and the host's side of them -----
    PcBoard& board() { return board_; }
    const PcBoard& board() const { return board_; }

    // --- read-only views of the runtime's state ------------------------------------------
    const ScreenState& screen() const { return screen_; }
    const PeriodicTick& tick() const { return tick_; }
    const RandomGenerator& random() const { return random_; }
    const MachineCounters& counters() const { return counters_; }
    const RomFontLocation& romFontLocation() const { return fontLocation_; }
    VideoMode startMode() const { return startMode_; }

  private:
    void onTimerInterrupt() override { tick_.onInterrupt(); }
    void safePoint();
    void setMode(VideoMode mode);
    void resetTextState(int16_t columns, int16_t rows);

    const MachineHost& host_;
    PcBoard board_;
    PeriodicTick tick_;
    RomFontLocation fontLocation_;
    ScreenState screen_;
    RandomGenerator random_;
    MachineCounters counters_;
    VideoMode startMode_;
};

} // namespace gm
