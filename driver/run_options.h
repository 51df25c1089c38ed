// What the command line asked for, checked and converted: times in ticks, keys as presses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/control/key_schedule.h"
#include "host/music_view/scope_style.h"
#include "host/recorder/record_settings.h"
#include "host/window/display_geometry.h"
#include "machine/board/clock.h"
#include "machine/fm/fm_cores.h"

namespace gm {

// What the headless captures (--frames, --record) picture.
enum class CaptureView {
    Show,   // the show alone
    Music,  // the show at 4:3 beside the music view, 1920 x 1080
    Scopes, // the sounding channels' scopes alone, with the row heard, 1920 x 1080
};

struct RunOptions {
    bool headless = false;
    bool stats = false;

    // Both hosts.
    std::optional<Ticks> until;
    Ticks from = 0; // headless: the show time the outputs start at
    std::vector<KeyPress> keys;
    std::string saveKeys; // --save-keys; empty when not asked for
    FmCore fmCore = kDefaultFmCore;

    // The window.
    bool fullscreen = false;
    std::optional<PixelSize> windowSize;
    Scaling scaling = Scaling::Sharp;

    // Headless outputs; empty when not asked for.
    std::string framesFolder;
    bool overwriteFrames = false; // --frames may replace the frames already in its folder
    std::string wavFile;
    std::string stemsFolder;             // --stems: each FM channel's sound as a WAV file of its own
    std::vector<std::string> fmCaptures; // each .vgm or .dro
    std::optional<RecordSettings> record;
    CaptureView view = CaptureView::Show; // --view
    ScopeStyle scopes;                    // --scope-window, --scope-line
};

// The two ways to run the show; each gives the process exit code.
int runHeadless(const RunOptions& options);
int runWindow(const RunOptions& options);

} // namespace gm
