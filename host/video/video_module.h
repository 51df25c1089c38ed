// What the video module (libgm_video.so) offers the program that loads it: one function that
// makes a recorder. It throws RecordError as the recorder's constructor does.
#pragma once

namespace gm {
class VideoSink;
struct RecordSettings;
} // namespace gm

inline constexpr const char* kVideoModuleFile = "libgm_video.so";
inline constexpr const char* kMakeVideoRecorderSymbol = "gm_make_video_recorder";

extern "C" gm::VideoSink* gm_make_video_recorder(const gm::RecordSettings& settings);
using MakeVideoRecorder = gm::VideoSink* (*)(const gm::RecordSettings&);
