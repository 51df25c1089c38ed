#include "host/music_view/music_view.h"

namespace gm {

MusicView::MusicView(int historySamples) : history_(historySamples) {}

void MusicView::reset(int64_t nextSampleIndex) {
    history_.reset(nextSampleIndex);
    for (ScopeTrigger& trigger : triggers_) trigger.reset();
    rows_.reset();
}

void MusicView::draw(const Rgb24Canvas& canvas, const Song& song, int64_t heardEnd, const HeardRow& heard,
                     const ChannelStates& channels) {
    MusicViewScene scene{
        .song = &song,
        .channels = &channels,
        .history = &history_,
        .shown = soundingChannels(song),
        .heard = heard,
        .windows = {},
    };
    for (int k = 0; k < scene.shown.count; ++k) {
        const int channel = scene.shown.channel[static_cast<size_t>(k)];
        scene.windows[static_cast<size_t>(channel)] =
            triggers_[static_cast<size_t>(channel)].follow(history_, channel, heardEnd, &phases_);
    }
    if (layout_.width != canvas.width || layout_.height != canvas.height ||
        layoutChannels_ != scene.shown.count) {
        layout_ = layoutMusicView(canvas.width, canvas.height, scene.shown.count);
        layoutChannels_ = scene.shown.count;
    }
    drawMusicView(canvas, layout_, scene);
}

} // namespace gm
