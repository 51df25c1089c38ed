// Opens a video recorder from the video module, loaded on first use from the program's own
// folder (see host/video/video_module.h). The recorder is used through its FrameSink and
// AudioSink sides only, so the program itself links none of the video libraries.
#pragma once

#include <memory>

#include "host/video/video_recorder.h"

namespace gm {

// The program's video module cannot be loaded (not built, or moved away from the program).
struct VideoModuleMissing : RecordError {
    using RecordError::RecordError;
};

// Throws VideoModuleMissing, or RecordError as the recorder does.
std::unique_ptr<VideoRecorder> openVideoRecorder(const RecordSettings& settings);

} // namespace gm
