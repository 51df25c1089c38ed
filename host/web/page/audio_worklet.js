// The page's sound output: plays the show's samples (mono, at the FM chip's own rate, which is
// also the AudioContext's) in the order the page sends them, and reports how many it has
// played, so that the sound card's clock paces the show. A block that finds too few samples
// is played out with silence and counted as an underrun.
class GravelMoonOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // into chunks[0]
    this.played = 0;
    this.underruns = 0;
    this.started = false;
    this.ended = false;
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.samples) {
        this.chunks.push(message.samples);
        this.started = true;
      } else if (message.end) {
        this.ended = true;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let filled = 0;
    while (filled < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const count = Math.min(out.length - filled, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + count), filled);
      filled += count;
      this.offset += count;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    this.played += filled;
    if (filled < out.length) {
      out.fill(0, filled);
      if (this.started && !this.ended) this.underruns += 1;
    }
    // About every 10 ms: how far the sound has got, by the context's own clock.
    this.blocks += 1;
    if (this.blocks % 4 === 0 || filled < out.length) {
      this.port.postMessage({ played: this.played, frame: currentFrame + out.length, underruns: this.underruns });
    }
    return true;
  }
}

registerProcessor('gravel-moon-output', GravelMoonOutput);
