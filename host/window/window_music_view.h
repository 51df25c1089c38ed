// The music view as the window shows it: fed the FM chip's channel frames as the machine makes
// them, it notes the row heard and the channels' states at each frame kept to be shown, and
// draws, for a picture, the moment whose sound the card is playing into a picture of its own
// (RGB, a byte a colour) that the window puts beside the show or in its place. It draws only
// when asked, so a window that does not show it pays only for keeping the channels' samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/music_view/heard_row.h"
#include "machine/fm/fm_chip.h"
#include "sound/player.h"
#include "sound/song.h"
#include "sound/voice_control.h"

namespace gm {

class MusicView;

class WindowMusicView {
  public:
    // As many frames' moments are kept as the window's ring keeps frames.
    static constexpr int kMoments = 8;

    WindowMusicView();
    ~WindowMusicView();
    WindowMusicView(const WindowMusicView&) = delete;
    WindowMusicView& operator=(const WindowMusicView&) = delete;

    // The show's song and player of the run being computed (null between runs: the song seen
    // last is kept to draw the frames still to be shown).
    void watch(const Song* song, const PlayerTick* player);
    // A new run heard from here: the next frame pushed is sample `nextSampleIndex` of the run.
    void reset(int64_t nextSampleIndex);
    void push(std::span<const FmChannelFrame> frames);
    // The frame `number` is kept to be shown: the player as it stands at its edge.
    void keep(int64_t number);
    // Draws the moment of frame `number` with the samples before `heardEnd` heard, at `width`
    // x `height`; drawing the same moment at the same size again leaves the picture as it is.
    void draw(int width, int height, int64_t number, int64_t heardEnd);

    const std::vector<uint8_t>& pixels() const { return pixels_; } // rows of width * 3 bytes
    int width() const { return width_; }
    int height() const { return height_; }
    // The sample the picture drawn last was heard up to; -1 before the first.
    int64_t drawnHeardEnd() const { return drawnHeardEnd_; }
    // The samples pushed since the last reset end before this one.
    int64_t pushedEnd() const;

  private:
    struct Moment {
        int64_t number = -1;
        HeardRow row{};
        ChannelStates channels{};
    };
    const Moment& momentOf(int64_t number) const;

    std::unique_ptr<MusicView> view_;
    const Song* song_ = nullptr;
    const PlayerTick* player_ = nullptr;
    Song lastSong_{};
    std::array<Moment, kMoments> moments_{};
    int64_t lastKept_ = -1;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int64_t drawnHeardEnd_ = -1;
    int64_t drawnNumber_ = -1;
};

} // namespace gm
