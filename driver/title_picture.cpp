/*
 * Runs the show on a private machine, scans one chosen frame out into the caller's picture, and
 * ends the run at the next input poll.
 */
#include "driver/title_picture.h"

#include "driver/demo.h"

namespace gm {

namespace {

// Keeps the one frame and stops the show there.
class PictureTaker : public NullHost {
  public:
    explicit PictureTaker(IndexedFrame& picture) : picture_(picture) {}
    void onRetrace(const FrameView& frame) override {
        if (frame.number == kTitlePictureFrame) scanOut(frame, picture_);
        // With == a frame 352 arriving before the poll would clear the flag again.
        taken_ = frame.number >= kTitlePictureFrame;
    }
    bool pollInput(Ticks, KeyboardController&) override { return !taken_; }

  private:
    IndexedFrame& picture_;
    bool taken_ = false;
};

} // namespace

// Leaves `picture` as it was when the show ends before that frame.
void titlePicture(IndexedFrame& picture) {
    PictureTaker taker(picture);
    Machine machine(taker);
    ShowEvents events;
    Demo demo(machine, events);
    demo.run();
}

} // namespace gm
