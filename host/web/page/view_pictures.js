// The pictures the engine has sent the view (view_host.js), each a frame's indices and palette in
// a buffer of the engine's, by run and frame number: a picture is that of its frame and of the
// frames after it that repeat it. The page names the picture on screen (`want`); every picture
// before it goes back to the engine (`release`), but for the one drawn last, which the browser
// may read until the next one is drawn (WebKit reads an upload's pixels only when it sends the
// drawing on to the display). Runs are numbered in the order they begin, and the page shows a
// run's frames in their order, so nothing before the picture wanted is shown again.
const before = (a, b) => a.run < b.run || (a.run === b.run && a.number < b.number);

export class ViewPictures {
  // `release(pixels)`: a buffer back to the engine.
  constructor(release) {
    this.release = release;
    this.held = []; // { run, number, width, height, pixels }, in the order they came
    this.wanted = null; // { run, number } of the picture on screen
    this.drawn = null; // the picture drawn last
  }

  // A picture from the engine; true when it is the one wanted.
  add(picture) {
    if (this.wanted && before(picture, this.wanted)) {
      this.release(picture.pixels); // passed over before it came
      return false;
    }
    this.held.push(picture);
    return this.current() === picture;
  }

  // The picture on screen is frame `number`'s of run `run`: the one held, or null until it comes.
  want(run, number) {
    this.wanted = { run, number };
    this.held = this.held.filter((picture) => {
      if (picture === this.drawn || !before(picture, this.wanted)) return true;
      this.release(picture.pixels);
      return false;
    });
    return this.current();
  }

  // The picture wanted, when it has come.
  current() {
    const wanted = this.wanted;
    return wanted ? this.held.find((p) => p.run === wanted.run && p.number === wanted.number) ?? null : null;
  }

  // `picture` is drawn: the one drawn before it goes back, unless it is still wanted.
  drew(picture) {
    const previous = this.drawn;
    this.drawn = picture;
    if (!previous || previous === picture || !before(previous, this.wanted)) return;
    this.held = this.held.filter((p) => p !== previous);
    this.release(previous.pixels);
  }

  get length() {
    return this.held.length;
  }
}
