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
// index.csv at the end. The frames replaced or gone are kept aside in a hidden folder in it
// until the output is final (finished, or committed with the run's other outputs while the run
// holds their names: host/common/stop_signals.h): dropped unfinished, or ended by a second stop
// signal, the output puts them back and removes the frames it wrote, so the folder is as it was.
//
// The pictures are encoded on worker threads while the show goes on, and written by one writer
// thread in show order, so the files appear (and index.csv grows) in order. A frame that is the
// same as the one before (the scenes hold most pictures for several retraces) reuses its encoding.
// With pictures made from the frames (FramePictures: --view music), each frame's picture is
// written instead, as an RGB PNG at the picture's size.
// At most a fixed number of frames wait at any time: when the workers fall behind, the show
// waits for them, so memory stays flat. A PNG's bytes depend only on its frame, never on the
// threads, so the files are the same with any number of them.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/frame_pictures.h"
#include "host/outputs/output.h"
#include "host/outputs/output_file.h"
#include "host/outputs/output_folder.h"
#include "host/outputs/png_file.h"
#include "machine/board/scanout.h"

namespace gm {

inline constexpr const char* kFrameIndexHeader = "frame,time_s,mode,width,height";
inline constexpr int kPngEncoderThreads = 2;

class PngFrameFolder : public Output {
  public:
    // Creates the folder if needed and starts index.csv; throws OutputError when it cannot, or
    // when the folder holds files and `replace` is false. Frames come with times from `origin` on
    // (the show time at which the run's outputs start); `encoders` worker threads encode. With
    // `pictures`, which must outlive the folder, each frame's picture from it is written.
    explicit PngFrameFolder(std::string folder, bool replace = false, Ticks origin = 0,
                            int encoders = kPngEncoderThreads, FramePictures* pictures = nullptr);
    // Stops the threads; unless final, the folder is put back as it was (see above).
    ~PngFrameFolder() override;
    PngFrameFolder(const PngFrameFolder&) = delete;
    PngFrameFolder& operator=(const PngFrameFolder&) = delete;

    // Throws OutputError when a frame before could not be written.
    void onFrame(const FrameView& frame) override;
    // Waits for every frame to be written, completes index.csv and removes stale frames.
    void finish(Ticks endTime) override;
    int64_t framesWritten() const { return framesWritten_; }

    // The file name of frame `number` (counted from 1, as the show counts its retrace edges).
    static std::string frameFileName(int64_t number);

  private:
    struct Encoding; // one picture's PNG, shared by the frames that show it
    struct ToEncode {
        std::shared_ptr<Encoding> png;
        std::unique_ptr<IndexedFrame> frame;
        std::unique_ptr<std::vector<uint8_t>> rgb; // instead of the frame: a picture's rows, packed
    };
    struct ToWrite {
        int64_t number;
        std::string indexLine;
        std::shared_ptr<Encoding> png;
    };
    enum class Stage { Running, Draining, Abandoned };
    struct Undo; // what puts the folder back, also from the stop signals' handler

    void onPicture(const FrameView& frame);
    void encodeLoop();
    void writeLoop();
    void stopThreads(Stage stage);
    void throwIfFailed(); // with the lock held
    void removeFramesOutside(int64_t first, int64_t last);
    // Writes frame `number`, the old file of that name set aside first.
    void writeFrame(int64_t number, std::span<const uint8_t> png);
    void setAside(const std::string& name);
    static void undo(void* undo);
    static void makeFinal(void* undo);

    OutputFolder place_;
    std::string folder_;
    bool replace_ = false;
    std::unique_ptr<Undo> undo_;
    OutputFile index_;
    // The show's thread only.
    std::unique_ptr<IndexedFrame> scan_;
    Ticks origin_ = 0;
    int64_t firstNumber_ = 0;
    int64_t lastNumber_ = 0;
    std::unique_ptr<IndexedFrame> previous_; // the picture of the last frame, to spot repeats
    std::shared_ptr<Encoding> previousPng_;
    int64_t framesWritten_ = 0;
    FramePictures* pictures_ = nullptr;

    // Shared with the threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable workToDo_;      // for the encoders
    std::condition_variable fileToWrite_;   // for the writer: the next file's PNG is done
    std::condition_variable roomForFrames_; // for the show, while showWaiting_
    bool showWaiting_ = false;
    Stage stage_ = Stage::Running;
    std::deque<ToEncode> toEncode_;
    std::deque<ToWrite> toWrite_;
    std::vector<std::unique_ptr<IndexedFrame>> spare_;            // pictures for the encoders, bounded
    std::vector<std::unique_ptr<std::vector<uint8_t>>> spareRgb_; // the same, with pictures_
    std::string failure_;
    std::vector<std::thread> threads_;
};

} // namespace gm
