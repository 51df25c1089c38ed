// One picture of the show beside its music view: the frame scaled sharply to 4:3 at the
// picture's full height on the left (the recorder's scaler, as the video and the screenshots
// scale it), the music view in the rest on the right (1440 x 1080 and 480 x 1080 in a
// 1920 x 1080 picture). The show's part is scaled again only when its picture changes. Or the
// scopes alone (MusicViewKind::Scopes), the whole picture, without the show.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/common/pixel_size.h"
#include "host/music_view/music_view.h"
#include "host/outputs/music_view_size.h"
#include "host/recorder/sharp_scaler.h"
#include "machine/board/scanout.h"

namespace gm {

class MusicViewFrame {
  public:
    // Beside the show, the height must be a multiple of 3 and leave room for the view.
    explicit MusicViewFrame(PixelSize size = kMusicViewFrameSize, MusicViewKind kind = MusicViewKind::Full);

    PixelSize size() const { return size_; }
    MusicViewKind kind() const { return kind_; }
    // 0 for the scopes alone.
    int showWidth() const { return showWidth_; }

    // The show's `frame` and the view at the moment the samples before `heardEnd` are heard
    // (MusicView::draw), composed into the picture: scaleShow and drawView.
    void compose(const IndexedFrame& frame, MusicView& view, const Song& song, int64_t heardEnd,
                 const HeardRow& heard, const ChannelStates& channels);
    // The show's part alone (nothing for the scopes alone).
    void scaleShow(const IndexedFrame& frame);
    // The view's part alone.
    void drawView(MusicView& view, const Song& song, int64_t heardEnd, const HeardRow& heard,
                  const ChannelStates& channels);

    const uint8_t* pixels() const { return rgb_.data(); }
    ptrdiff_t strideBytes() const { return static_cast<ptrdiff_t>(size_.width) * 3; }

  private:
    PixelSize size_;
    MusicViewKind kind_;
    int showWidth_ = 0;
    std::unique_ptr<SharpScaler> scaler_; // none for the scopes alone
    std::vector<uint8_t> rgb_;
    IndexedFrame scaled_; // the show's picture in the left part
    bool haveScaled_ = false;
};

} // namespace gm
