// --frames DIR: every shown frame as DIR/000001.png, 000002.png, ... (numbered as the show counts
// its frames, also when the run's outputs start later) in show order, at the
// frame's native size (320 x 200 graphics, 720 x 400 text) as indexed PNGs, and DIR/index.csv
// listing them. index.csv starts with the header line "frame,time_s,mode,width,height"; then
// one line per frame: its number (as in the file name), its show time in seconds (six
// decimals), "graphics" or "text", and its width and height in pixels.
//
// The folder must be new or empty, unless the frames in it may be replaced: then the frames of
// this run replace those of the same number, and at the end the frames numbered past the last
// one written go, so the folder holds this run alone. Each file takes its name only when whole,
// index.csv at the end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/outputs/output.h"
#include "host/outputs/output_file.h"
#include "host/outputs/png_file.h"
#include "machine/board/scanout.h"

namespace gm {

inline constexpr const char* kFrameIndexHeader = "frame,time_s,mode,width,height";

class PngFrameFolder : public Output {
  public:
    // Creates the folder if needed and starts index.csv; throws OutputError when it cannot, or
    // when the folder holds files and `replace` is false.
    // Frames come with times from `origin` on (the show time at which the run's outputs start).
    explicit PngFrameFolder(std::string folder, bool replace = false, Ticks origin = 0);
    ~PngFrameFolder() override;
    PngFrameFolder(const PngFrameFolder&) = delete;
    PngFrameFolder& operator=(const PngFrameFolder&) = delete;

    void onFrame(const FrameView& frame) override;
    void finish(Ticks endTime) override;
    int64_t framesWritten() const { return framesWritten_; }

    // The file name of frame `number` (counted from 1, as the show counts its retrace edges).
    static std::string frameFileName(int64_t number);

  private:
    void removeFramesOutside(int64_t first, int64_t last);
    std::string folder_;
    OutputFile index_;
    std::unique_ptr<IndexedFrame> scan_;
    Ticks origin_ = 0;
    int64_t firstNumber_ = 0;
    int64_t lastNumber_ = 0;
    int64_t framesWritten_ = 0;
};

} // namespace gm
