// The music view drawn into a picture: on black, a framed scope panel for each channel shown
// (its label on top, its centre line, its wave in the channel's colour: a line a pixel wide, or
// a wider one with smooth edges) and the pattern (the header, the channels' numbers, the rows
// with the one heard on a blue bar; for the scopes alone, the channels' numbers and the row
// heard), placed as the layout for the picture's size says.
#pragma once

#include <array>

#include "host/music_view/channel_history.h"
#include "host/music_view/heard_row.h"
#include "host/music_view/music_view_layout.h"
#include "host/music_view/rgb_canvas.h"
#include "host/music_view/scope_trigger.h"
#include "host/music_view/shown_channels.h"
#include "sound/song.h"
#include "sound/voice_control.h"

namespace gm {

// What one picture shows; the pointers are the caller's and must be set.
struct MusicViewScene {
    const Song* song = nullptr;
    const ChannelStates* channels = nullptr;
    const ChannelHistory* history = nullptr;
    ShownChannels shown{};
    HeardRow heard{};
    std::array<ScopeWindow, kFmChannels> windows{}; // by channel number
    int lineWidthPx = 1;                            // the waves' lines
};

// Where a panel's wave goes: below its label, inside its frame.
PixelRect scopeTraceRect(const MusicViewLayout& layout, PixelRect panel);

// `layout` made for the canvas's size and scene.shown.count channels.
void drawMusicView(const Rgb24Canvas& canvas, const MusicViewLayout& layout, const MusicViewScene& scene);

} // namespace gm
