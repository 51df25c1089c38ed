// The page's sound output: plays the show's samples (mono, at the FM chip's own rate, which is
// also the AudioContext's) in the order the engine's worker sends them, through a port that
// the page hands over once (the main thread never carries the samples), from the moment the
// worker says its lead is queued. About every 10 ms it
// reports how far it has got by the context's own clock, to the worker (which paces the show by
// it and gets its sample buffers back) and to the page (which shows the frame of the sound being
// heard). A block that finds too few samples is played out with silence and counted as an
// underrun. A pause fades the sound out over RAMP_SAMPLES and then holds the queue as it is; the
// sound goes on from there, faded in again (the show's samples are the same; only the output
// ramps, so that it does not click).
//
// Each show's sound has a processor of its own, which ends (process() returns false, its ports
// close, and the browser may collect it) once its show is over: when the page lets go of the
// show (close: a seek, the viewer leaving, an error), after fading out; or when the
// engine has sent its last samples (endSound) and they are played. Every report says how many
// processors of the page's context are alive, so that the page can show that those of the shows
// it left have ended.
import { post, receiver } from './protocol.js';

const REPORT_BLOCKS = 4;
const RAMP_SAMPLES = 256; // about 5 ms

// Processors of this context made and not yet ended.
let live = 0;

class GravelMoonOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    live += 1;
    this.chunks = [];
    this.offset = 0; // into chunks[0]
    this.queued = 0;
    this.played = 0;
    this.underruns = 0;
    this.started = false;
    this.ended = false; // the engine sends no more samples
    this.closing = false; // the page has let go of the show
    this.blocks = 0;
    this.spent = []; // played buffers, back to the worker with the next report
    this.engine = null;
    this.gain = 1;
    this.playing = true; // false while paused
    const fromEngine = receiver('worklet', {
      samples: ({ samples }) => {
        this.chunks.push(samples);
        this.queued += samples.length;
      },
      startSound: () => {
        this.started = true;
      },
      endSound: () => {
        this.ended = true;
      },
    });
    this.port.onmessage = receiver('worklet', {
      output: ({ engine }) => {
        this.engine = engine;
        this.engine.onmessage = fromEngine;
      },
      close: () => {
        this.closing = true;
      },
      playing: ({ playing }) => {
        this.playing = playing;
      },
    });
  }

  // `frame`: the context's frame at the end of the block just played. The last report, when
  // the processor ends, says so.
  report(frame, last = false) {
    if (this.engine) post(this.engine, 'played', { played: this.played, frame, underruns: this.underruns, spent: this.spent }, this.spent);
    this.spent = [];
    post(this.port, 'heard', { played: this.played, frame, underruns: this.underruns, queued: this.queued, live, ended: last });
  }

  // Over once the page has let go of the show and its sound has faded out (or never started),
  // or once the engine's last samples are played (or it ended before the sound started).
  over() {
    if (this.closing) return this.gain === 0 || !this.started;
    return this.ended && (!this.started || this.chunks.length === 0);
  }

  // Fills `out` from the queue, ramping towards silence while paused or closing; whether it
  // came short.
  fill(out) {
    let filled = 0;
    while (filled < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const count = Math.min(out.length - filled, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + count), filled);
      filled += count;
      this.offset += count;
      if (this.offset === chunk.length) {
        this.spent.push(chunk.buffer);
        this.chunks.shift();
        this.offset = 0;
      }
    }
    this.played += filled;
    this.queued -= filled;
    const short = filled < out.length;
    if (short) {
      out.fill(0, filled);
      if (!this.ended && !this.closing && this.playing) this.underruns += 1;
    }
    const target = this.playing && !this.closing ? 1 : 0;
    if (this.gain !== 1 || target !== 1) {
      for (let i = 0; i < out.length; ++i) {
        this.gain = target > this.gain ? Math.min(1, this.gain + 1 / RAMP_SAMPLES) : Math.max(0, this.gain - 1 / RAMP_SAMPLES);
        out[i] *= this.gain;
      }
    }
    return short;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    this.blocks += 1;
    // Silence until the engine has queued its lead, and once faded out while paused or closing:
    // nothing played, nothing short. The reports before the start tell the engine how late they come.
    const silent = !this.started || (this.gain === 0 && (!this.playing || this.closing));
    const short = silent ? false : this.fill(out);
    const frame = currentFrame + out.length;
    if (this.over()) {
      live -= 1;
      // What is still queued goes back to the engine with the played buffers, for its next show.
      for (const chunk of this.chunks) this.spent.push(chunk.buffer);
      this.chunks = [];
      this.queued = 0;
      this.report(frame, true);
      this.port.close();
      this.engine?.close();
      this.engine = null;
      return false;
    }
    if (this.blocks % REPORT_BLOCKS === 0 || short) this.report(frame);
    return true;
  }
}

registerProcessor('gravel-moon-output', GravelMoonOutput);
