// How much sound the engine keeps queued ahead of the sound output. It starts small, so that
// the picture follows a key press closely, and grows by half after an underrun (once per
// episode: a stall shows as several short blocks in a row), up to MOST_MS; after SETTLE_MS of
// sound without an underrun it shrinks back by a tenth, step by step, to where it started.
// Time here is the sound output's own clock (its frames played), so the lead is the same
// whatever the main thread does.
export const START_MS = 50;
export const MOST_MS = 400;
export const SETTLE_MS = 10000;
const GROWTH = 1.5;
const SHRINK = 0.9;
const EPISODE_MS = 250; // underruns this close together are one stall

export class SoundLead {
  constructor() {
    this.ms = START_MS;
    this.underruns = 0;
    this.lastChangeAt = 0; // sound clock, ms
    this.lastUnderrunAt = -Infinity;
  }

  // The sound clock (ms of output played) and the output's underrun count so far; gives the
  // lead to keep, in ms.
  update(clockMs, underruns) {
    if (underruns > this.underruns) {
      this.underruns = underruns;
      if (clockMs - this.lastUnderrunAt >= EPISODE_MS) this.ms = Math.min(MOST_MS, this.ms * GROWTH);
      this.lastUnderrunAt = clockMs;
      this.lastChangeAt = clockMs;
    } else if (this.ms > START_MS && clockMs - this.lastChangeAt >= SETTLE_MS) {
      this.ms = Math.max(START_MS, this.ms * SHRINK);
      this.lastChangeAt = clockMs;
    }
    return this.ms;
  }
}
