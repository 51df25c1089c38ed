// The engine's worker: runs the show off the page's main thread, so that the sound never waits
// for the picture. It computes the show a little ahead of what the sound output has played,
// sends the samples straight to the audio worklet through a port of its own (the main thread
// never touches them) and sends each frame to the page with its show time, the picture only
// when it changed. The sound output's reports (samples played, underruns, by its own clock) set
// the pace, and the lead grows after an underrun (sound_lead.js).
//
// Moving in the show: a link to a moment, or a seek, starts a show that leaves the FM chip out
// up to the last snapshot of the chip before the moment that holds for its keys (the table of
// the show without keys, fm_snapshots.bin, or the trail the shows played leave), and computes
// from there to the moment without sound; that is most of the work of running ahead saved.
//
// Messages from the page: new (a show from a link), seek (a show that goes on from a moment of
// the one playing), play (with the worklet's port), key, stop, keys (the key list before a
// moment, for a link to it), release (a picture's buffer, to be used again), pictures (a port
// that buffers come back through from the view's worker). To the page: loaded, seeking, ready,
// frame, scenes, lead, ended, keys, error. Every message names its show, so that one of a show
// already replaced is left alone.
import { Lateness, SoundLead, startMs } from './sound_lead.js';

const SAMPLE_RATE = 49716;
const TICKS_PER_SAMPLE = 288;
const CRYSTAL_HZ = 14318180;
// At most this much sound is computed between two looks at the frames (the engine holds the
// last eight) and at the messages.
const SLICE_SAMPLES = Math.round(0.05 * SAMPLE_RATE);
// Running ahead to a moment, in steps this long, so that a newer link or a stop is seen.
const SEEK_STEP_TICKS = 2 * CRYSTAL_HZ;
const SEEK_REPORT_MS = 200;
// The end scroller repeats until the viewer leaves, so any time is in the show.
const LATEST_START_SECONDS = 600;
// Samples travel to the worklet in buffers of this many, which it sends back once played.
const CHUNK_SAMPLES = 2048;
// Before the page's first sound starts, this long of the sound output's reports tell how late
// they come.
const PRIME_MS = 150;
const SCENES = 5;

let engine = null;
let show = null;
const pictureBuffers = new Map(); // byte length -> free ArrayBuffers
const sampleBuffers = [];
// How far ahead to compute, and how late the sound output's reports come: the platform's, kept
// from show to show.
const sound = {
  lead: new SoundLead(startMs(navigator.hardwareConcurrency || 1)),
  lateness: new Lateness(),
  primed: false,
  underruns: 0, // of the shows before this one
};

const post = (message, transfer = []) => self.postMessage(message, transfer);

// The chip's snapshots along the show without keys; without them a link computes the chip in
// full.
const tableBytes = fetch('fm_snapshots.bin').then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null);
let tableLoaded = false;
async function loadTable() {
  if (tableLoaded) return;
  tableLoaded = true;
  const bytes = await tableBytes;
  if (!bytes) return;
  const at = engine._gm_web_table_buffer(bytes.byteLength);
  engine.HEAPU8.set(new Uint8Array(bytes), at);
  engine._gm_web_use_table();
}

function resume() {
  const wakeUp = engine.gmResume;
  engine.gmResume = null;
  if (wakeUp) wakeUp();
  else engine._gm_web_run();
}

function onShowEnded(exitCode) {
  if (!show) return;
  show.ended = true;
  show.exitCode = exitCode;
}

// --- frames -------------------------------------------------------------------------------

function pictureBuffer(bytes) {
  const free = pictureBuffers.get(bytes);
  return free && free.length > 0 ? free.pop() : new ArrayBuffer(bytes);
}

// Sends the frames computed since the last call, oldest first, and the scenes' start times
// when one has started.
function sendFrames() {
  for (;;) {
    const number = engine._gm_web_take_frame();
    if (number === 0) break;
    const message = { type: 'frame', show: show.id, number, time: engine._gm_web_frame_time() };
    if (engine._gm_web_frame_changed() === 0) {
      post(message);
      continue;
    }
    const width = engine._gm_web_frame_width();
    const height = engine._gm_web_frame_height();
    const bytes = width * height * 4;
    const pixels = pictureBuffer(bytes);
    const from = engine._gm_web_frame_rgba();
    new Uint8Array(pixels).set(engine.HEAPU8.subarray(from, from + bytes));
    Object.assign(message, { width, height, pixels });
    post(message, [pixels]);
  }
  let started = 0;
  for (let i = 0; i < SCENES; ++i) if (engine._gm_web_scene_start(i) >= 0) started = i + 1;
  if (started !== show.scenesSent) {
    show.scenesSent = started;
    sendScenes();
  }
}

// Where the scenes start in this show, and where it ends (its end scroller has shown its list
// once): those started so far at their times, the others where they would be if no key came
// (their lengths in the show without keys after the latest).
function sendScenes() {
  const starts = [];
  let shift = 0;
  for (let i = 0; i <= SCENES; ++i) {
    const here = i < SCENES ? engine._gm_web_scene_start(i) : -1;
    const withoutKeys = engine._gm_web_scene_start_without_keys(i);
    if (here >= 0) {
      starts.push(here / CRYSTAL_HZ);
      if (withoutKeys >= 0) shift = here - withoutKeys;
    } else {
      starts.push(withoutKeys >= 0 ? (withoutKeys + shift) / CRYSTAL_HZ : null);
    }
  }
  const end = starts.pop();
  post({ type: 'scenes', show: show.id, starts, end });
}

// --- sound --------------------------------------------------------------------------------

function sendSamples() {
  const count = engine._gm_web_audio_count();
  const first = engine._gm_web_audio() >> 2;
  for (let at = 0; at < count; at += CHUNK_SAMPLES) {
    const length = Math.min(CHUNK_SAMPLES, count - at);
    const buffer = sampleBuffers.pop() ?? new ArrayBuffer(CHUNK_SAMPLES * 4);
    const samples = new Float32Array(buffer, 0, length);
    samples.set(engine.HEAPF32.subarray(first + at, first + at + length));
    show.output.postMessage({ samples }, [buffer]);
  }
  engine._gm_web_audio_taken();
  show.pushed += count;
}

// Computes until the sound queued reaches the lead, a slice at a time.
function pump() {
  if (!show || !show.output || !show.started || show.ended) return;
  const target = show.played + Math.round((sound.lead.ms / 1000) * SAMPLE_RATE);
  while (show.pushed < target && !show.ended) {
    const until = show.firstSample + Math.min(target, show.pushed + SLICE_SAMPLES);
    engine._gm_web_run_until(until * TICKS_PER_SAMPLE);
    resume();
    sendSamples();
    sendFrames();
  }
  if (show.ended) {
    show.output.postMessage({ end: true });
    post({ type: 'ended', show: show.id, exitCode: show.exitCode, samples: show.pushed });
  }
}

// The sound output plays from here: once the whole lead is queued, so that it does not begin
// short.
function startSound(current) {
  current.started = true;
  pump();
  current.output?.postMessage({ start: true });
}

// A report of the sound output: samples played by its clock, underruns, buffers to use again.
// The page's first reports, before its first sound starts, only measure how late they come.
function onOutputReport(current, report) {
  for (const buffer of report.spent) sampleBuffers.push(buffer);
  if (show !== current) return;
  current.played = report.played;
  const clockMs = (report.frame / SAMPLE_RATE) * 1000;
  const before = sound.lead.ms;
  sound.lead.update(clockMs, sound.underruns + report.underruns, sound.lateness.of(performance.now(), clockMs));
  current.underruns = report.underruns;
  if (sound.lead.ms !== before) post({ type: 'lead', show: current.id, ms: Math.round(sound.lead.ms) });
  if (!current.started) {
    current.primeFrom ??= clockMs;
    if (clockMs - current.primeFrom >= PRIME_MS) {
      sound.primed = true;
      startSound(current);
    }
    return;
  }
  pump();
}

// --- the show's course --------------------------------------------------------------------

function fail(id, message) {
  post({ type: 'error', show: id, message });
}

// Runs ahead to the show's start without sound, in steps, then says the show is ready.
function runAhead(current) {
  const reportAt = performance.now() + SEEK_REPORT_MS;
  while (show === current && !current.ended && engine._gm_web_latest_edge() < 0) {
    engine._gm_web_run_until(Math.min(current.startTicks, engine._gm_web_now() + SEEK_STEP_TICKS));
    resume();
    if (performance.now() >= reportAt && engine._gm_web_latest_edge() < 0) {
      post({ type: 'seeking', show: current.id, seconds: engine._gm_web_now() / CRYSTAL_HZ });
      setTimeout(() => runAhead(current), 0);
      return;
    }
  }
  if (show !== current) return;
  if (current.ended) {
    const at = (engine._gm_web_now() / CRYSTAL_HZ).toFixed(1);
    fail(current.id, current.sought
      ? `cannot go to ${current.startText} s: with these keys the show ends before that, at ${at} s`
      : `?t=${current.startText}: the show ends before that, at ${at} s`);
    return;
  }
  sendFrames();
  sendScenes();
  post({
    type: 'ready', show: current.id, startTicks: current.startTicks, firstSample: current.firstSample,
    keys: current.keys, skippedChipTo: engine._gm_web_skips_chip_to() / CRYSTAL_HZ, trailBytes: engine._gm_web_trail_bytes(),
  });
}

function showOf(id, startText, keys) {
  engine.gmResume = null;
  return {
    id,
    startText,
    keys, // the key list the show started with
    startTicks: engine._gm_web_start_ticks(),
    firstSample: engine._gm_web_first_sample(),
    ended: false,
    exitCode: 0,
    pushed: 0, // samples sent to the worklet
    played: 0, // samples it had played at its last report
    underruns: 0,
    output: null, // the port to the worklet
    started: false, // the sound output plays
    primeFrom: null,
    scenesSent: -1,
  };
}

// Ends the show playing (its run unwinds as when the viewer leaves) and lets its sound go.
function endShow() {
  if (!show) return;
  if (!show.ended) {
    engine._gm_web_stop();
    resume();
  }
  sound.underruns += show.underruns;
  show.output?.postMessage({ end: true });
  show.output?.close();
  show = null;
}

async function newShow({ show: id, t, keys }) {
  endShow();
  let startSeconds = 0;
  if (t !== null) {
    startSeconds = engine.ccall('gm_web_read_seconds', 'number', ['string'], [t]);
    if (startSeconds < 0) return fail(id, `?t=${t}: the start time must be a number of seconds from 0 on, such as ?t=48.5`);
    if (startSeconds > LATEST_START_SECONDS) return fail(id, `?t=${t}: a link starts at most ${LATEST_START_SECONDS} s into the show`);
  }
  if (startSeconds > 0) await loadTable();
  if (engine.ccall('gm_web_new_show', 'number', ['string', 'number'], [keys, startSeconds]) !== 0) {
    const why = engine.UTF8ToString(engine._gm_web_error());
    return fail(id, why.replace(/^--keys: /, 'bad ?keys=: ').replace(/--keys /g, '?keys='));
  }
  show = showOf(id, t, keys);
  runAhead(show);
}

// A show that goes on from `seconds` of the one playing: with its keys before that moment.
async function seek({ show: id, from, seconds }) {
  if (!show || show.id !== from) return;
  await loadTable();
  const ticks = Math.round(Math.max(0, Math.min(seconds, LATEST_START_SECONDS)) * CRYSTAL_HZ);
  engine._gm_web_plan_seek(ticks);
  const keys = engine.UTF8ToString(engine._gm_web_planned_keys());
  endShow();
  engine._gm_web_new_show_from_plan(ticks);
  show = showOf(id, (ticks / CRYSTAL_HZ).toFixed(1), keys);
  show.sought = true;
  runAhead(show);
}

// The sound output starts once the page's first reports have said how late they come (later
// shows need not wait) and the whole lead is queued.
function play({ show: id, output }) {
  if (!show || show.id !== id) return;
  const current = show;
  current.output = output;
  output.onmessage = (event) => onOutputReport(current, event.data);
  post({ type: 'lead', show: id, ms: Math.round(sound.lead.ms) });
  if (sound.primed) startSound(current);
}

function stop({ show: id }) {
  if (!show || show.id !== id || show.ended) return;
  engine._gm_web_stop();
  resume();
  show.output?.postMessage({ end: true });
  show.output?.close();
  show.output = null;
}

const handlers = {
  new: newShow,
  seek,
  play,
  stop,
  key: ({ show: id, name, pressed }) => {
    if (show && show.id === id && !show.ended) engine.ccall('gm_web_key', 'number', ['string', 'number'], [name, pressed ? 1 : 0]);
  },
  keys: ({ show: id, seconds }) => {
    if (!show || show.id !== id) return;
    const list = engine.UTF8ToString(engine._gm_web_keys_before(Math.round(seconds * CRYSTAL_HZ)));
    post({ type: 'keys', show: id, seconds, list });
  },
  release: ({ pixels }) => {
    const free = pictureBuffers.get(pixels.byteLength) ?? [];
    free.push(pixels);
    pictureBuffers.set(pixels.byteLength, free);
  },
  // The view's worker sends the buffers of the pictures it has drawn back through this port.
  pictures: ({ port }) => {
    port.onmessage = (event) => handlers.release(event.data);
  },
};

// Messages are handled one after another, each to its end (a link or a seek waits for the
// snapshot table), in the order they came; those that come while the engine loads wait for it.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(async () => {
    if (engine) await handlers[event.data.type]?.(event.data);
  });
};

queue = queue.then(async () => {
  let createGravelMoon;
  try {
    ({ default: createGravelMoon } = await import('./gravel-moon.mjs'));
  } catch (error) {
    post({ type: 'error', show: null, engine: 'gravel-moon.mjs', message: error.message });
    return;
  }
  try {
    engine = await createGravelMoon({ onShowEnded });
  } catch (error) {
    const why = String(error.message ?? error).replace(/\. Build with.*$/, '').replace(/^Aborted\((.*)\)$/, '$1');
    post({ type: 'error', show: null, engine: 'gravel-moon.wasm', message: why });
    return;
  }
  post({ type: 'loaded', musician: engine.UTF8ToString(engine._gm_web_musician()) });
});
