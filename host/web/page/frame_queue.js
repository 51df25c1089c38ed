// The frames the engine has computed ahead of the sound, in show order, until the page shows
// them: each frame's number and time and the picture it shows, named by the frame it came with
// ({ run, number, width, height }; the picture itself goes to the view, view_pictures.js). The
// engine sends a picture only when it differs from the one before (most frames of the text scenes
// repeat one), so a run of frames shares one picture.
export class FrameQueue {
  constructor() {
    this.frames = []; // { number, time, picture }, oldest first
  }

  // A frame { number, time } with its picture, or with null when it shows the picture of the
  // frame before it.
  add(number, time, picture) {
    const previous = this.frames.at(-1);
    if (!picture && !previous) return; // nothing to repeat: a frame of a show that was cut off
    this.frames.push({ number, time, picture: picture ?? previous.picture });
  }

  // The frame to show at show time `time`: the latest at or before it, or the oldest while all
  // are later; null while empty. The frames before it are dropped.
  at(time) {
    let chosen = 0;
    while (chosen + 1 < this.frames.length && this.frames[chosen + 1].time <= time) chosen += 1;
    if (chosen > 0) this.frames.splice(0, chosen);
    return this.frames[0] ?? null;
  }

  get length() {
    return this.frames.length;
  }

  clear() {
    this.frames.length = 0;
  }
}
