/*
 * Joins the channels' samples, their wave phases and the scope triggers into one picture. Each
 * draw moves the triggers of the sounding channels to the moment heard, lays the picture out again
 * if its size, kind or channel count changed, and passes both on in a scene that only points at
 * the song, channel states and history.
 */
#include "host/music_view/music_view.h"

#include <algorithm>
#include <utility>

namespace gm {

namespace {

std::array<ScopeTrigger, kFmChannels> triggersOf(int windowMs) {
    const int samples = scopeWindowSamples(std::clamp(windowMs, kMinScopeWindowMs, kMaxScopeWindowMs));
    return [samples]<size_t... channel>(std::index_sequence<channel...>) {
        return std::array<ScopeTrigger, kFmChannels>{((void)channel, ScopeTrigger(samples))...};
    }
    (std::make_index_sequence<kFmChannels>());
}

} // namespace

MusicView::MusicView(int historySamples, ScopeStyle style)
    : style_(style), history_(historySamples), triggers_(triggersOf(style.windowMs)) {}

// The phases stay, since they follow the chip from its power-on and chipPoweredOn() resets them: a
// run may be heard from a later sample than that.
void MusicView::reset(int64_t nextSampleIndex) {
    history_.reset(nextSampleIndex);
    for (ScopeTrigger& trigger : triggers_) trigger.reset();
    rows_.reset();
}

void MusicView::restartScopes() {
    for (ScopeTrigger& trigger : triggers_) trigger.reset();
}

void MusicView::draw(const Rgb24Canvas& canvas, const Song& song, int64_t heardEnd, const HeardRow& heard,
                     const ChannelStates& channels, MusicViewKind kind) {
    MusicViewScene scene{
        .song = &song,
        .channels = &channels,
        .history = &history_,
        .shown = soundingChannels(song),
        .heard = heard,
        .windows = {},
        .lineWidthPx = std::clamp(style_.lineWidthPx, 1, kMaxScopeLinePx),
    };
    for (int k = 0; k < scene.shown.count; ++k) {
        const int channel = scene.shown.channel[static_cast<size_t>(k)];
        scene.windows[static_cast<size_t>(channel)] =
            triggers_[static_cast<size_t>(channel)].follow(history_, channel, heardEnd, &phases_);
    }
    // layoutChannels_ starts at -1, so the first draw makes a layout whatever the canvas size.
    if (layout_.width != canvas.width || layout_.height != canvas.height || layout_.kind != kind ||
        layoutChannels_ != scene.shown.count) {
        layout_ = layoutMusicView(canvas.width, canvas.height, scene.shown.count, kind);
        layoutChannels_ = scene.shown.count;
    }
    drawMusicView(canvas, layout_, scene);
}

} // namespace gm
