// Plays random sessions of the page's player in its engine (built for node), through the exports
// the page's worker calls and in the order it calls them: a session from a link, each run
// computed ahead to its landing and then a slice of sound at a time, moves from the frame on
// screen (the frame of the sound being heard, a lead behind what was computed), the viewer's
// Space taps, leaving and playing again. Every run's frames (their checksums) and samples, and
// the key list that replays it, are printed as JSON, one session a line, for the test to hold to
// the native program's headless runs of the same key lists.
//   node --no-experimental-fetch tests/web/player_sessions.mjs ENGINE_CHECKS_JS TABLE SEED...
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { textIn as textInto, textOut as textFrom } from '../../host/web/page/engine_text.js';
import { readTable } from './browser.mjs';

const [enginePath, tablePath, ...seeds] = process.argv.slice(2);
// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});

const CRYSTAL_HZ = engine._gm_web_crystal_hz();
const TICKS_PER_SAMPLE = engine._gm_web_ticks_per_sample();
const RATE = engine._gm_web_sample_rate_hz();
const SLICE = Math.round(0.05 * RATE); // as the worker computes the sound
const LEAD = Math.round(0.05 * RATE); // how far the sound heard is behind the sound computed
const MOVES = ['playOrPause', 'back', 'ahead', 'toStart', 'frameOn', 'frameBack', 'nextScene', 'thisScene', 'tenths', 'to'];

const textIn = (value) => textInto(engine, value);
const textOut = (at) => textFrom(engine, at);

const table = readTable(tablePath);
engine.HEAPU8.set(table, engine._gm_web_table_buffer(table.length));
if (engine._gm_web_use_table() !== 0) throw new Error(`the page's table is refused: ${textOut(engine._gm_web_table_why())}`);

// A small seeded generator (mulberry32), so that a seed names its session.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

class Session {
  constructor({ t, keys, paused }) {
    this.runs = [];
    this.moves = [];
    this.run = null;
    engine.onShowEnded = () => {
      if (this.run) this.run.ended = true;
    };
    if (engine._gm_web_new_session(textIn(keys), t, paused ? 1 : 0) !== 0) throw new Error(textOut(engine._gm_web_error()));
    this.beginRun();
  }

  state() { return textOut(engine._gm_web_state()); }

  resume() {
    const wakeUp = engine.gmResume;
    engine.gmResume = null;
    if (wakeUp) wakeUp();
    else engine._gm_web_run();
  }

  beginRun() {
    engine._gm_web_begin_run();
    engine.gmResume = null;
    this.run = { frames: [], samples: [], heardFrom: 0, landed: false, ended: false, keyList: null };
    this.runs.push(this.run);
    while (!this.run.ended && engine._gm_web_landed_at() < 0) {
      engine._gm_web_run_until(engine._gm_web_now() + 2 * CRYSTAL_HZ);
      this.resume();
    }
    if (this.run.ended) {
      this.afterRun();
      return;
    }
    this.run.landed = true;
    this.run.heardFrom = engine._gm_web_heard_from();
    this.take();
  }

  take() {
    const { run } = this;
    for (;;) {
      const number = engine._gm_web_take_frame();
      if (number === 0) break;
      run.frames.push([number, engine._gm_web_frame_time(), textOut(engine._gm_web_frame_hash())]);
    }
    const count = engine._gm_web_audio_count();
    const first = engine._gm_web_audio() >> 2;
    for (let i = 0; i < count; ++i) run.samples.push(Math.round(engine.HEAPF32[first + i] * 32768));
    engine._gm_web_audio_taken();
  }

  afterRun() {
    this.run.keyList = textOut(engine._gm_web_run_key_list());
    if (engine._gm_web_run_ended() !== 0) this.beginRun();
    else engine._gm_web_heard_to_the_end(); // nothing more to hear: the listener has it all
  }

  // Sound as the worklet asks for it, a slice at a time.
  play(slices) {
    for (let i = 0; i < slices && this.state() === 'playing' && !this.run.ended; ++i) {
      const until = this.run.heardFrom + this.run.samples.length + SLICE;
      engine._gm_web_run_until(until * TICKS_PER_SAMPLE);
      this.resume();
      this.take();
      if (this.run.ended) this.afterRun();
    }
  }

  // The frame on screen: the latest frame of the sound being heard, a lead behind.
  shown() {
    const heard = (this.run.heardFrom + Math.max(0, this.run.samples.length - LEAD)) * TICKS_PER_SAMPLE;
    let on = null;
    for (const frame of this.run.frames) if (on === null || frame[1] <= heard) on = frame;
    return on;
  }

  move(name, value) {
    const on = this.run.landed ? this.shown() : null;
    if (on) engine._gm_web_shown(on[0], on[1]);
    const result = textOut(engine._gm_web_move(textIn(name), value));
    this.moves.push([name, value, result]);
    if (result !== 'newRun') return;
    if (this.run.ended) {
      this.beginRun();
      return;
    }
    engine._gm_web_audio_taken();
    this.resume(); // the player stops the run at this edge's input
    this.afterRun();
  }

  key(name, pressed) {
    if (this.state() === 'playing') engine._gm_web_key(textIn(name), pressed ? 1 : 0);
  }

  leave() {
    if (this.state() !== 'playing') return;
    engine._gm_web_leave();
    if (!this.run.ended) this.resume();
    this.afterRun();
  }
}

for (const seed of seeds.map(Number)) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const keys = [];
  for (let i = Math.floor(next() * 3); i > 0; --i) keys.push(`space@${(1 + next() * 99).toFixed(2)}${next() < 0.3 ? '+1.5' : ''}`);
  const link = { t: next() < 0.5 ? 0 : Math.round(next() * 1000) / 10, keys: keys.join(','), paused: next() < 0.3 };
  const session = new Session(link);
  const actions = [];
  for (let step = 0; step < 24; ++step) {
    // A viewer mostly watches: a held or ended show is mostly played on.
    if (session.state() !== 'playing' && next() < 0.5) {
      actions.push('playOrPause 0');
      session.move('playOrPause', 0);
      continue;
    }
    const roll = next();
    if (roll < 0.4) {
      const slices = 1 + Math.floor(next() * 40);
      actions.push(`play ${slices}`);
      session.play(slices);
    } else if (roll < 0.85) {
      const move = pick(MOVES);
      const value = move === 'tenths' ? Math.floor(next() * 10) : move === 'to' ? Math.round(next() * 1300) / 10 : 0;
      actions.push(`${move} ${value}`);
      session.move(move, value);
    } else if (roll < 0.96) {
      actions.push('space');
      session.key('space', true);
      session.play(1);
      session.key('space', false);
    } else {
      actions.push('leave');
      session.leave();
    }
  }
  // The run watched last plays a little more, and its key list is taken as it stands.
  session.play(10);
  if (session.run.keyList === null) session.run.keyList = textOut(engine._gm_web_run_key_list());
  console.log(JSON.stringify({ seed, link, actions, moves: session.moves, runs: session.runs }));
}
