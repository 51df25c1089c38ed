// The music view as a host uses it: the channels' recent signals, the chip's register writes
// (where each channel is in its cycle), a scope trigger for each channel shown, and the tracker
// of the row heard, drawn on demand. A host pushes the FM chip's channel frames as they are
// made and its register writes as the chip takes them, tells it the player's state (each tick
// or each frame, in show order) and, for each picture, asks it to draw the moment whose sound
// is being heard: the end of the samples heard, with the row and channel states of that moment.
// A new run (a seek) starts with reset(), and its chip at power-on with chipPoweredOn().
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/music_view/channel_history.h"
#include "host/music_view/channel_phases.h"
#include "host/music_view/heard_row.h"
#include "host/music_view/music_view_layout.h"
#include "host/music_view/music_view_picture.h"
#include "host/music_view/rgb_canvas.h"
#include "host/music_view/scope_style.h"
#include "host/music_view/scope_trigger.h"
#include "host/music_view/shown_channels.h"
#include "machine/fm/fm_chip.h"
#include "sound/player.h"
#include "sound/song.h"
#include "sound/voice_control.h"

namespace gm {

class MusicView {
  public:
    explicit MusicView(int historySamples = kDefaultHistorySamples, ScopeStyle style = {});

    // A new run: no samples, no scope memory, no row seen; the next frame pushed is sample
    // `nextSampleIndex` (the host's own count, for instance 0 at the run's power-on).
    void reset(int64_t nextSampleIndex = 0);
    // The chip's next channel frames, in order, without gaps.
    void push(std::span<const FmChannelFrame> frames) { history_.push(frames); }
    // The chip's registers at power-on: from here its writes say where each channel's wave is.
    // Sample numbers go on from the power-on, as the chip counts them.
    void chipPoweredOn() { phases_.reset(); }
    // A register write that the chip takes before sample `sample`, in order, from the power-on
    // on (also where the chip is left out up to a snapshot: its registers are the same).
    void chipWrite(int64_t sample, uint8_t reg, uint8_t value) { phases_.write(sample, reg, value); }
    // The player's state after a tick; returns the row heard at that moment (a host that
    // shows its pictures later than it computes them keeps it with the picture).
    const HeardRow& observe(const Song& song, const PlayerState& state) { return rows_.observe(song, state); }
    const HeardRow& heardRow() const { return rows_.heard(); }

    // The view of the moment when the samples before `heardEnd` have been heard, the player at
    // row `heard` with channels `channels`, into `canvas` (any size; the layout follows it), whole
    // or its scopes alone. Each call moves the scopes on to that moment (never back); a call for
    // the same moment draws the same picture.
    void draw(const Rgb24Canvas& canvas, const Song& song, int64_t heardEnd, const HeardRow& heard,
              const ChannelStates& channels, MusicViewKind kind = MusicViewKind::Full);
    // The scopes start again from the next picture on, as after a reset (the samples, the chip's
    // phases and the row heard stay): the picture drawn last is one that the next does not follow.
    void restartScopes();
    const ScopeStyle& style() const { return style_; }

    const ChannelHistory& history() const { return history_; }
    const ScopeWindow& scope(int channel) const { return triggers_[static_cast<size_t>(channel)].window(); }

  private:
    ScopeStyle style_;
    ChannelHistory history_;
    ChannelPhases phases_;
    std::array<ScopeTrigger, kFmChannels> triggers_;
    HeardRowTracker rows_;
    MusicViewLayout layout_{};
    int layoutChannels_ = -1;
};

} // namespace gm
