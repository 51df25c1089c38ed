// The music view of a host that shows its frames later than it computes them (the window, the
// page): fed the FM chip's channel frames as the machine makes them and the player's state at
// every retrace edge, it keeps, for each edge that may be shown, the row heard and the channels'
// states then with the count of samples made before the edge, in a ring. A picture is drawn for
// the moment whose samples are heard: the latest edge kept at or before the end of the samples
// heard. It draws only when asked, so a host that does not show it pays only for keeping the
// channels' samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/music_view/heard_row.h"
#include "host/music_view/music_view.h"
#include "machine/fm/fm_chip.h"
#include "sound/player.h"
#include "sound/song.h"
#include "sound/voice_control.h"

namespace gm {

// A run shown from a moment runs the FM chip this long before it, so that the first pictures'
// scopes and their triggers see the channels' sound (the scopes look back about 80 ms), in every
// host alike.
inline constexpr Ticks kMusicViewLead = secondsToTicks(0.25);

// What the view needs of one retrace edge: the samples made before it (in the host's count, the
// show's own sample index) and the player's row and channels then.
struct MusicMoment {
    int64_t sampleEnd = -1;
    HeardRow row{};
    ChannelStates channels{};
};

class MusicViewFeed {
  public:
    // The edges kept: about 1.8 s at 70 Hz, more than any host computes ahead of its sound.
    static constexpr int kMoments = 128;
    // The channels' samples kept: about 1.3 s, the scopes' window plus the furthest lead.
    static constexpr int kHistorySamples = 65536;

    // Watching no song and no player yet (see watch), or these from the start.
    MusicViewFeed();
    MusicViewFeed(const Song& song, const PlayerTick& player);

    // The song and player of the run being computed (null between runs: the song seen last is
    // kept to draw the moments still to be shown).
    void watch(const Song* song, const PlayerTick* player);
    // A new run heard from here: no moments, no samples, no row seen; the next frame pushed is
    // sample `nextSampleIndex`.
    void reset(int64_t nextSampleIndex);
    // The chip's next channel frames, in order, without gaps.
    void push(std::span<const FmChannelFrame> frames);
    // The run's chip at power-on, and each register write it takes before sample `sample` from
    // then on (MusicView::chipWrite): a new run's chip starts with chipPoweredOn, whether or not
    // its sound is heard from there.
    void chipPoweredOn() { view_.chipPoweredOn(); }
    void chipWrite(int64_t sample, uint8_t reg, uint8_t value) { view_.chipWrite(sample, reg, value); }
    // At a retrace edge: the player's state goes by the row tracker; `shown`: the edge may be
    // shown (it is not computed ahead to a moment), so its moment is kept.
    void atEdge(bool shown);

    // The moment kept for `heardEnd`: the latest edge at or before it, or the oldest kept when
    // every one is later; null before the first.
    const MusicMoment* momentAt(int64_t heardEnd) const;
    // How the picture's pixels are laid out: red, green, blue (the window's textures), or with an
    // opaque alpha byte after them (RGBA, what a web page's canvas takes as it is).
    enum class Pixels { Rgb24, Rgba32 };
    // Draws the view of the moment when the samples before `heardEnd` are heard, whole or its
    // scopes alone, `width` x `height` pixels in `format`, row by row, and returns them (the same
    // moment drawn again gives the same picture). For an empty size: nullptr, and the picture
    // drawn last stays.
    const uint8_t* draw(int width, int height, int64_t heardEnd, Pixels format = Pixels::Rgb24,
                        MusicViewKind kind = MusicViewKind::Full);

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The sample the picture drawn last was heard up to; -1 before the first since the reset.
    int64_t drawnHeardEnd() const { return drawnHeardEnd_; }
    // The samples pushed since the last reset end before this one.
    int64_t pushedEnd() const { return view_.history().end(); }

  private:
    MusicView view_{kHistorySamples};
    const Song* song_ = nullptr;
    const PlayerTick* player_ = nullptr;
    Song lastSong_{};
    std::vector<MusicMoment> moments_ = std::vector<MusicMoment>(kMoments);
    int64_t momentCount_ = 0; // moments kept since the reset; the latest is momentCount_ - 1
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    Pixels format_ = Pixels::Rgb24;
    int64_t drawnHeardEnd_ = -1;
};

} // namespace gm
