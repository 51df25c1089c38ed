// The page's music view in the engine: the FM chip's channel signals pushed into a MusicView as
// the run makes them, the player's state looked at every retrace edge, and, for each edge the page
// may show, the row and channel states of that moment kept with the sample count at the edge.
// The page asks for the view of the moment whose samples are heard; it is drawn into an RGB24
// buffer of the size the page asks for, with the states of the latest edge heard.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/music_view/music_view.h"
#include "sound/player.h"
#include "sound/song.h"

namespace gm {

// What the view needs of one retrace edge: the samples made before it (counted from the run's
// power-on, the show's own sample index) and the player's row and channels then.
struct MusicMoment {
    int64_t sampleEnd = -1;
    HeardRow row{};
    ChannelStates channels{};
};

class WebMusic {
  public:
    // The edges kept: well over the sound the engine computes ahead of the page (1.8 s at 70 Hz).
    static constexpr int kMoments = 128;
    // The channels' samples kept: about 1.3 s, the scopes' window plus the lead.
    static constexpr int kHistorySamples = 65536;

    WebMusic(const Song& song, const PlayerTick& player);

    void onChannelAudio(std::span<const FmChannelFrame> frames);
    // At a retrace edge; `shown`: the page may show this edge (not computed ahead).
    void atEdge(bool shown);

    // The view of the moment when the samples before `heardEnd` are heard, `width` x `height`
    // pixels of RGB24, row by row; nullptr for an empty size.
    const uint8_t* draw(int width, int height, int64_t heardEnd);
    // The moment kept for `heardEnd`: the latest edge at or before it, or the oldest kept.
    const MusicMoment* momentAt(int64_t heardEnd) const;

  private:
    const Song& song_;
    const PlayerTick& player_;
    MusicView view_{kHistorySamples};
    int64_t samples_ = 0;
    HeardRow row_{};
    std::array<MusicMoment, kMoments> moments_{};
    int64_t momentCount_ = 0;
    std::vector<uint8_t> pixels_;
};

} // namespace gm
