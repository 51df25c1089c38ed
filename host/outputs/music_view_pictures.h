// --view music and --view scopes for the headless captures: the pictures of the show beside its
// music view, or of the scopes alone (MusicViewFrame), one per frame the outputs get. The run feeds it every
// channel frame the chip makes from power-on (zeros while the chip is left out up to a snapshot) and the
// player's state at every retrace edge, also while it computes ahead to --from, so that the first pictures
// have full scopes; and every register write the chip takes. A frame's moment heard is its own edge: the
// samples before the edge. As an output of the run, added before those that ask for its pictures, it draws
// the view for every frame the outputs get (the screen on show at the start too), so that the pictures do not
// depend on which outputs ask for which frames. The screen on show at the start (frame 0, the moment --from)
// has scopes of their own: those of the edges start again at the first edge, whose picture is then the same
// for any start in the frame before it, and the same as the page's first picture of the edge it lands on
// (from there on each edge's scopes follow those of the edge before).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/music_view/music_view.h"
#include "host/outputs/frame_pictures.h"
#include "host/outputs/music_view_size.h"
#include "host/outputs/output.h"
#include "machine/board/clock.h"
#include "machine/fm/fm_chip.h"

namespace gm {

struct Song;
class PlayerTick;

class MusicViewPictures : public FramePictures, public Output {
  public:
    // Frames come with times from `origin` on (the show time the outputs start at); the view
    // whole beside the show, or the scopes alone, drawn in `style`.
    explicit MusicViewPictures(Ticks origin = 0, PixelSize size = kMusicViewFrameSize,
                               MusicViewKind kind = MusicViewKind::Full, ScopeStyle style = {});
    ~MusicViewPictures() override;
    MusicViewPictures(const MusicViewPictures&) = delete;
    MusicViewPictures& operator=(const MusicViewPictures&) = delete;

    // The show's song and player, once they exist (before the first edge); until then the view
    // shows no song.
    void watch(const Song& song, const PlayerTick& player);
    // The chip's channel frames from power-on, in order and without gaps.
    void push(std::span<const FmChannelFrame> frames);
    // Every register write the chip takes from power-on, at its machine time.
    void chipWrite(Ticks time, uint8_t reg, uint8_t value);
    // At every retrace edge, before the outputs get its frame: the player's state there.
    void atEdge();

    PixelSize size() const override { return size_; }
    RgbPicture pictureOf(const FrameView& frame) override;
    int showWidth() const override;
    RgbPicture besideShowOf(const FrameView& frame) override;

    void onFrame(const FrameView& frame) override { drawFor(frame); }
    void finish(Ticks) override {}

  private:
    struct Impl;
    // The view drawn for `frame`, once however many outputs ask.
    void drawFor(const FrameView& frame);
    PixelSize size_;
    std::unique_ptr<Impl> impl_;
};

} // namespace gm
