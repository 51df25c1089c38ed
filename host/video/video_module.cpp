// The entry point of the video module: the program loads this library only when a run records
// a video, so FFmpeg's codec and container libraries (and the hundred-odd libraries they pull
// in, some 20 MB resident) stay out of every other run.
#include "host/video/video_module.h"

#include "host/video/video_recorder.h"

extern "C" gm::VideoSink* gm_make_video_recorder(const gm::RecordSettings& settings) {
    return new gm::VideoRecorder(settings);
}
