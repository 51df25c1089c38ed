// Plays random sessions of the page's player through the page's own engine session
// (host/web/page/engine_session.js, what the engine's worker runs) with the engine built for
// node, a stand-in for the page (it takes the session's messages, shows the frame of the sound
// heard and sends the viewer's moves, keys and leaving as the page does) and a stand-in for the
// sound output (it plays the samples a slice at a time and reports as the worklet does). The
// viewer pauses, moves of every kind, presses and lets go of Space while playing, paused or while
// a move computes, uses the media keys' play and pause, leaves and plays again. Every run's frames
// (their checksums) and samples, and the key list that replays it, are printed as JSON, one
// session a line, for the test to hold to the native program's headless runs of the same key
// lists.
//   node --no-experimental-fetch tests/web/player_sessions.mjs ENGINE_CHECKS_JS TABLE SEED...
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { createEngineSession } from '../../host/web/page/engine_session.js';
import { textOut } from '../../host/web/page/engine_text.js';
import { readTable } from './browser.mjs';

const [enginePath, tablePath, ...seeds] = process.argv.slice(2);
// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});

const table = readTable(tablePath);
engine.HEAPU8.set(table, engine._gm_web_table_buffer(table.length));
if (engine._gm_web_use_table() !== 0) throw new Error(`the page's table is refused: ${textOut(engine, engine._gm_web_table_why())}`);

const MOVES = ['playOrPause', 'back', 'ahead', 'toStart', 'frameOn', 'frameBack', 'nextScene', 'thisScene', 'tenths', 'to', 'play', 'pause'];
const SHOW = 1;

// FNV-1a 64 of a picture, as the engine's checks hash a frame: its width and height (32 bits
// each, little-endian), its pixels and its palette. In 16-bit limbs, lowest first.
function pictureHash(width, height, bytes) {
  let h = [0x2325, 0x8422, 0x9ce4, 0xcbf2];
  const add = (b) => {
    const x0 = h[0] ^ b;
    const t0 = x0 * 0x1b3;
    const t1 = h[1] * 0x1b3 + Math.floor(t0 / 0x10000);
    let t2 = h[2] * 0x1b3 + Math.floor(t1 / 0x10000);
    let t3 = h[3] * 0x1b3 + Math.floor(t2 / 0x10000);
    // The prime's 2^40: the value shifted by 40 bits.
    t2 = (t2 & 0xffff) + ((x0 & 0xff) << 8);
    t3 = (t3 & 0xffff) + Math.floor(t2 / 0x10000) + (x0 >>> 8) + ((h[1] & 0xff) << 8);
    h = [t0 & 0xffff, t1 & 0xffff, t2 & 0xffff, t3 & 0xffff];
  };
  for (const word of [width, height]) for (let i = 0; i < 4; ++i) add((word >>> (8 * i)) & 0xff);
  for (const b of bytes) add(b);
  return h.map((limb) => limb.toString(16).padStart(4, '0')).reverse().join('');
}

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

const turn = () => new Promise((go) => setTimeout(go, 0));

class Session {
  constructor(link) {
    this.constants = null;
    this.runs = []; // as the test prints them: { frames, samples, heardFrom, keyList }
    this.run = null; // the run shown: its record, and what the page knows of it
    this.state = null; // the player's state row
    this.error = null;
    this.lastHash = null;
    this.engine = createEngineSession({ engine, processors: 4, toPage: (kind, fields) => this.fromEngine(kind, fields) });
    engine.onShowEnded = this.engine.onShowEnded;
    this.constants = this.engine.constants;
    this.rate = this.constants.sampleRateHz;
    this.slice = Math.round(0.05 * this.rate); // what the sound output plays between two reports
    // A stand-in for the view: a frame's new picture comes to it, by run and number, before the
    // page hears of the frame.
    this.pictureHashes = new Map();
    const view = {
      onmessage: null,
      postMessage: (m) => this.pictureHashes.set(`${m.run}:${m.number}`, pictureHash(m.width, m.height, new Uint8Array(m.pixels))),
    };
    this.send('pictures', { port: view });
    this.send('session', { show: SHOW, t: link.t, keys: link.keys, paused: link.paused });
  }

  send(type, fields) {
    this.engine.handle({ data: { type, ...fields } });
  }

  // --- the page's side ---

  fromEngine(kind, m) {
    if (kind === 'error') this.error = m.message;
    if (kind === 'state') this.onState(m);
    if (kind === 'ready' && this.run && m.run === this.run.id) this.run.record.heardFrom = m.heardFrom;
    if (kind === 'frame') {
      const key = `${m.run}:${m.number}`;
      const hash = this.pictureHashes.get(key);
      this.pictureHashes.delete(key);
      if (this.run && m.run === this.run.id) {
        if (m.width !== undefined) this.lastHash = hash;
        this.run.record.frames.push([m.number, m.time, this.lastHash]);
      }
    }
    if (kind === 'ended' && this.run && m.run === this.run.id) this.run.endSamples = m.samples;
  }

  onState(m) {
    this.state = this.constants.states[m.state];
    if (!this.run || this.run.id !== m.run) {
      // A new run: the one before it is the run watched, whose key list the player keeps.
      if (this.run) this.run.record.keyList = textOut(engine, engine._gm_web_run_key_list());
      const record = { frames: [], samples: [], heardFrom: 0, keyList: null };
      this.runs.push(record);
      this.run = { id: m.run, record, output: null, played: 0, clock: 0, queued: [], endSamples: null, heardEnd: false };
    }
    // The sound follows the player: made when it first plays.
    if (this.state.plays && !this.run.output) this.openOutput(this.run);
  }

  // A stand-in for the sound output's worklet: it keeps the samples sent and plays them a slice
  // at a time, reporting as the worklet does.
  openOutput(run) {
    const session = this;
    run.output = {
      onmessage: null,
      postMessage(message) {
        if (message.type === 'samples') {
          for (const x of message.samples) run.queued.push(Math.round(x * 32768));
          run.record.samples.push(...Array.from(message.samples, (x) => Math.round(x * 32768)));
        }
      },
      close() {},
    };
    this.send('play', { show: SHOW, run: run.id, output: run.output });
    void session;
  }

  // The sound output plays a slice (only while the player plays), and says so.
  playSlice() {
    const { run } = this;
    if (!run?.output?.onmessage) return;
    if (this.state.plays) {
      const played = Math.min(this.slice, run.queued.length);
      run.queued.splice(0, played);
      run.played += played;
    }
    run.clock += this.slice;
    run.output.onmessage({ data: { type: 'played', played: run.played, frame: run.clock, underruns: 0, spent: [] } });
    if (run.endSamples !== null && !run.heardEnd && run.played >= run.endSamples) {
      run.heardEnd = true;
      this.send('heardEnd', { show: SHOW, run: run.id });
    }
  }

  // The frame on screen: the latest frame of the sound being heard.
  shown() {
    const { run } = this;
    if (!run) return null;
    const heard = (run.record.heardFrom + run.played) * this.constants.ticksPerSample;
    let on = null;
    for (const frame of run.record.frames) if (on === null || frame[1] <= heard) on = frame;
    return on && { run: run.id, number: on[0], time: on[1] };
  }

  // Until the player neither loads nor computes: the engine's worker goes on computing ahead in
  // turns of its own.
  async settle() {
    for (let i = 0; i < 100000 && !this.error && (this.state === null || this.state.computes); ++i) {
      this.playSlice();
      await turn();
    }
  }

  async play(slices) {
    for (let i = 0; i < slices && !this.error; ++i) {
      this.playSlice();
      await turn();
    }
  }

  move(name, value) {
    this.send('move', { show: SHOW, move: name, value, shown: this.shown() });
  }

  key(name, pressed) {
    this.send('key', { show: SHOW, name, pressed, repeat: false });
  }

  leave() {
    this.send('leave', { show: SHOW });
  }
}

for (const seed of seeds.map(Number)) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const keys = [];
  for (let i = Math.floor(next() * 3); i > 0; --i) keys.push(`space@${(1 + next() * 99).toFixed(2)}${next() < 0.3 ? '+1.5' : ''}`);
  const t = next() < 0.5 ? null : String(Math.round(next() * 1000) / 10);
  const link = { t, keys: keys.join(','), paused: next() < 0.3 };
  const session = new Session(link);
  await session.settle();
  const actions = [];
  let spaceDown = false;
  for (let step = 0; step < 28 && !session.error; ++step) {
    // A viewer mostly watches: a held or ended show is mostly played on.
    if (!session.state.plays && next() < 0.45) {
      actions.push('playOrPause 0');
      session.move('playOrPause', 0);
    } else {
      const roll = next();
      if (roll < 0.35) {
        const slices = 1 + Math.floor(next() * 40);
        actions.push(`play ${slices}`);
        await session.play(slices);
      } else if (roll < 0.8) {
        const move = pick(MOVES);
        const value = move === 'tenths' ? Math.floor(next() * 10) : move === 'to' ? Math.round(next() * 1300) / 10 : 0;
        actions.push(`${move} ${value}`);
        session.move(move, value);
      } else if (roll < 0.96) {
        // Space pressed or let go, in whatever state the player is: a press while paused or
        // computing, or a hold across a pause, reaches the show when it plays.
        spaceDown = !spaceDown;
        actions.push(spaceDown ? 'space down' : 'space up');
        session.key('space', spaceDown);
      } else {
        actions.push('leave');
        session.leave();
      }
    }
    await session.settle();
  }
  if (session.error) throw new Error(`seed ${seed}: the page would say "${session.error}" after ${actions.join('; ')}`);
  // The run watched last plays a little more, and its key list is taken as it stands.
  await session.play(10);
  session.run.record.keyList = textOut(engine, engine._gm_web_run_key_list());
  console.log(JSON.stringify({ seed, link, actions, runs: session.runs }));
}
