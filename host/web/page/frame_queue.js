// The frames the engine has computed ahead of the sound, in show order, until the page shows
// them. The engine sends a picture only when it differs from the one before (most frames of the
// text scenes repeat one), so a run of frames shares one picture; a picture goes back to the
// engine (`release`) once no frame in the queue shows it, so that its memory is used again and
// nothing is allocated per frame.
export class FrameQueue {
  constructor(release) {
    this.release = release;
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
    if (chosen > 0) this.drop(chosen);
    return this.frames[0] ?? null;
  }

  get length() {
    return this.frames.length;
  }

  // Empties the queue and releases every picture.
  clear() {
    this.drop(this.frames.length);
  }

  drop(count) {
    // A picture is shown by a run of neighbouring frames: it is free at the end of its run.
    for (let i = 0; i < count; ++i) {
      const next = this.frames[i + 1];
      if (!next || next.picture !== this.frames[i].picture) this.release(this.frames[i].picture);
    }
    this.frames.splice(0, count);
  }
}
