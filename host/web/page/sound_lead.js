// How much sound the engine keeps queued ahead of the sound output. It starts small, so that
// the picture follows a key press closely, and adapts to the platform in two ways:
//  - ahead of trouble: the sound output's reports, and the samples on the way back, may arrive
//    late (where a browser passes them through its busy main thread, say); the lead is kept at
//    least twice the lateness seen over the last two quiet stretches, plus a margin;
//  - after trouble: an underrun grows it by half (once per episode: a stall shows as several
//    short blocks in a row).
// Both up to MOST_MS. After SETTLE_MS of sound without either, it shrinks back by a tenth, step
// by step, to where it started. Time here is the sound output's own clock (its frames played).
//
// Where the platform has fewer processors than the page has busy threads (the engine's worker,
// the view's worker, the sound output and the page itself), they all take turns on one, and a
// turn can last longer than a small lead: there the lead starts at ONE_CORE_START_MS.
export const START_MS = 50;
export const ONE_CORE_START_MS = 150;
export const MOST_MS = 400;
export const SETTLE_MS = 10000;
const GROWTH = 1.5;
const SHRINK = 0.9;
const EPISODE_MS = 250; // underruns this close together are one stall
const LATE_MARGIN_MS = 10;

export const startMs = (processors) => (processors >= 3 ? START_MS : ONE_CORE_START_MS);

export class SoundLead {
  constructor(start = START_MS) {
    this.start = start;
    this.ms = start;
    this.underruns = 0;
    this.lastChangeAt = 0; // sound clock, ms
    this.lastUnderrunAt = -Infinity;
    this.stretchStart = 0;
    this.latest = 0; // the most lateness seen in this stretch and the one before
    this.before = 0;
  }

  // The least lead that covers the lateness seen lately.
  floor() {
    return Math.min(MOST_MS, 2 * Math.max(this.latest, this.before) + LATE_MARGIN_MS);
  }

  // The sound clock (ms of output played), the output's underrun count so far and how late its
  // report came (ms); gives the lead to keep, in ms.
  update(clockMs, underruns, lateMs = 0) {
    if (clockMs - this.stretchStart >= SETTLE_MS) {
      this.before = this.latest;
      this.latest = 0;
      this.stretchStart = clockMs;
    }
    this.latest = Math.max(this.latest, lateMs);
    const floor = this.floor();
    if (underruns > this.underruns) {
      this.underruns = underruns;
      if (clockMs - this.lastUnderrunAt >= EPISODE_MS) this.ms = Math.min(MOST_MS, this.ms * GROWTH);
      this.lastUnderrunAt = clockMs;
      this.lastChangeAt = clockMs;
    }
    if (this.ms < floor) {
      this.ms = floor;
      this.lastChangeAt = clockMs;
    } else if (this.ms > Math.max(this.start, floor) && clockMs - this.lastChangeAt >= SETTLE_MS) {
      this.ms = Math.max(this.start, floor, this.ms * SHRINK);
      this.lastChangeAt = clockMs;
    }
    return this.ms;
  }
}

// How late each report of the sound output arrives: its wall time of arrival against the sound
// clock it carries, less the least such difference lately. The baseline follows a rise of the
// difference by at most DRIFT of the time passed, so that a sound clock running a few percent
// slower than the wall clock is not taken for lateness, while a stall is.
const DRIFT = 0.05;

export class Lateness {
  constructor() {
    this.baseline = Infinity;
    this.lastWallMs = 0;
  }

  // Gives the lateness in ms of a report that arrived at `wallMs` carrying `clockMs`.
  of(wallMs, clockMs) {
    const difference = wallMs - clockMs;
    if (this.baseline === Infinity) this.baseline = difference;
    else this.baseline = Math.min(difference, this.baseline + (wallMs - this.lastWallMs) * DRIFT);
    this.lastWallMs = wallMs;
    return difference - this.baseline;
  }
}
