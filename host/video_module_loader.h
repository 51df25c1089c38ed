// Opens a video recorder from the video module, loaded on first use from the program's own
// folder (see host/video/video_module.h). The recorder is used as a VideoSink only, so the
// program itself links none of the video code or libraries.
#pragma once

#include <memory>

#include "host/video/video_recorder.h"

namespace gm {

// The program's video module cannot be loaded (not built, or moved away from the program).
struct VideoModuleMissing : RecordError {
    using RecordError::RecordError;
};

// Throws VideoModuleMissing, or RecordError as the recorder does.
std::unique_ptr<VideoSink> openVideoRecorder(const RecordSettings& settings);

} // namespace gm
