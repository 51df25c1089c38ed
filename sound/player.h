// The music player: the periodic tick's handler. Each run is one tick; when the tick count
// reaches the speed it processes a row (cells, then effects, then the advance), and on every
// tick it refreshes the pitch of channels with an arpeggio or a portamento.
//
// Song data outside the tables is played, never read outside them: a track number outside
// 0-15 plays as an empty track, a cell instrument outside 1-15 as no instrument, a note of 13
// or more as no note, a songLength below 1 as one position. Arpeggio notes above B step up
// another octave for every further 12 semitones.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "sound/song.h"
#include "sound/voice_control.h"

namespace gm {

struct PlayerState {
    int16_t speed = 0;      // ticks per row
    float tickCount = 0.0f; // ticks since the last row, compared exactly with speed
    int16_t row = 0;        // the row the next row step processes
    int16_t orderPos = 0;   // the position the next row step reads
    int16_t arpCounter = 0; // free-running, wraps at 16384
    int16_t jumpPending = 0;
    int16_t jumpTarget = 0;
    int16_t breakPending = 0;
    int16_t breakRow = 0;
    int16_t jumped = 0;
    int16_t loopActive = 0; // one pattern loop for all channels, kept across rows and positions
    int16_t loopStart = 0;
    int16_t loopCount = 0;
    friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

// Effect types: the high byte of a cell's effect word.
enum EffectType : int {
    kEffectArpeggio = 0x0,
    kEffectPortamentoUp = 0x1,
    kEffectPortamentoDown = 0x2,
    kEffectPositionJump = 0xB,
    kEffectSetVolume = 0xC,
    kEffectPatternBreak = 0xD,
    kEffectExtended = 0xE,
    kEffectSetSpeed = 0xF,
};
inline constexpr int kExtendedPatternLoop = 0x6;

class PlayerTick final : public TickHandler {
  public:
    PlayerTick(Machine& machine, const Song& song, const OperatorSlotTable& slots,
               const FNumberTable& fNumbers);

    void onTick() override;

    PlayerState state;
    ChannelStates channels{};

  private:
    void cellPass();
    void effectPass();
    void advance();
    void refreshPass();
    void startNote(int16_t channel, int16_t note, int16_t octave);
    void applyVolume(int16_t channel, int16_t volume);
    Cell cellAt(int16_t channel) const;
    int16_t positions() const;

    Machine& machine_;
    const Song& song_;
    const OperatorSlotTable& slots_;
    const FNumberTable& fNumbers_;
};

} // namespace gm
