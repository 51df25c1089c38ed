// The engine's worker: runs the show off the page's main thread, so that the sound never waits
// for the picture. It computes the show a little ahead of what the sound output has played,
// sends the samples straight to the audio worklet through a port of its own (the main thread
// never touches them) and sends each frame to the page with its show time, the picture only
// when it changed. The sound output's reports (samples played, underruns, by its own clock) set
// the pace, and the lead grows after an underrun (sound_lead.js).
//
// Messages from the page: new (a show from a link), play (with the worklet's port), key, stop,
// release (a picture's buffer, to be used again), pictures (a port that buffers come back
// through from the view's worker). To the page: seeking, ready, frame, lead,
// ended, error. Every message names its show, so that one of a show already replaced is left
// alone.
import { Lateness, SoundLead, startMs } from './sound_lead.js';

const SAMPLE_RATE = 49716;
const TICKS_PER_SAMPLE = 288;
const CRYSTAL_HZ = 14318180;
// At most this much sound is computed between two looks at the frames (the engine holds the
// last eight) and at the messages.
const SLICE_SAMPLES = Math.round(0.05 * SAMPLE_RATE);
// Running ahead to a link's moment, in steps this long, so that a newer link or a stop is seen.
const SEEK_STEP_TICKS = 2 * CRYSTAL_HZ;
const SEEK_REPORT_MS = 200;
// The end scroller repeats until the viewer leaves, so any time is in the show.
const LATEST_START_SECONDS = 600;
// Samples travel to the worklet in buffers of this many, which it sends back once played.
const CHUNK_SAMPLES = 2048;
// Before the sound starts, this long of the sound output's reports tell how late they come.
const PRIME_MS = 150;

let engine = null;
let show = null;
const pictureBuffers = new Map(); // byte length -> free ArrayBuffers
const sampleBuffers = [];

const post = (message, transfer = []) => self.postMessage(message, transfer);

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

// Sends the frames computed since the last call, oldest first.
function sendFrames() {
  for (;;) {
    const number = engine._gm_web_take_frame();
    if (number === 0) return;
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
  const target = show.played + Math.round((show.lead.ms / 1000) * SAMPLE_RATE);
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

// A report of the sound output: samples played by its clock, underruns, buffers to use again.
// The first ones, before the sound starts, only measure how late reports come.
function onOutputReport(current, report) {
  if (show !== current) return;
  for (const buffer of report.spent) sampleBuffers.push(buffer);
  current.played = report.played;
  const clockMs = (report.frame / SAMPLE_RATE) * 1000;
  const before = current.lead.ms;
  current.lead.update(clockMs, report.underruns, current.lateness.of(performance.now(), clockMs));
  if (current.lead.ms !== before) post({ type: 'lead', show: current.id, ms: Math.round(current.lead.ms) });
  if (!current.started) {
    current.primeFrom ??= clockMs;
    if (clockMs - current.primeFrom < PRIME_MS) return;
    current.started = true;
    pump();
    current.output?.postMessage({ start: true });
    return;
  }
  pump();
}

// --- the show's course --------------------------------------------------------------------

function fail(id, message) {
  post({ type: 'error', show: id, message });
}

// Runs ahead to the link's moment without sound, in steps, then says the show is ready.
function seek(current) {
  const reportAt = performance.now() + SEEK_REPORT_MS;
  while (show === current && !current.ended && engine._gm_web_latest_edge() < 0) {
    engine._gm_web_run_until(Math.min(current.startTicks, engine._gm_web_now() + SEEK_STEP_TICKS));
    resume();
    if (performance.now() >= reportAt && engine._gm_web_latest_edge() < 0) {
      post({ type: 'seeking', show: current.id, seconds: engine._gm_web_now() / CRYSTAL_HZ });
      setTimeout(() => seek(current), 0);
      return;
    }
  }
  if (show !== current) return;
  if (current.ended) {
    const at = (engine._gm_web_now() / CRYSTAL_HZ).toFixed(1);
    fail(current.id, `?t=${current.startText}: the show ends before that, at ${at} s`);
    return;
  }
  sendFrames();
  post({ type: 'ready', show: current.id, startTicks: current.startTicks, firstSample: current.firstSample });
}

function newShow({ show: id, t, keys }) {
  if (show?.output) show.output.close();
  show = null;
  let startSeconds = 0;
  if (t !== null) {
    startSeconds = engine.ccall('gm_web_read_seconds', 'number', ['string'], [t]);
    if (startSeconds < 0) return fail(id, `?t=${t}: the start time must be a number of seconds from 0 on, such as ?t=48.5`);
    if (startSeconds > LATEST_START_SECONDS) return fail(id, `?t=${t}: a link starts at most ${LATEST_START_SECONDS} s into the show`);
  }
  if (engine.ccall('gm_web_new_show', 'number', ['string', 'number'], [keys, startSeconds]) !== 0) {
    const why = engine.UTF8ToString(engine._gm_web_error());
    return fail(id, why.replace(/^--keys: /, 'bad ?keys=: ').replace(/--keys /g, '?keys='));
  }
  engine.gmResume = null;
  show = {
    id,
    startText: t,
    startTicks: engine._gm_web_start_ticks(),
    firstSample: engine._gm_web_first_sample(),
    ended: false,
    exitCode: 0,
    pushed: 0, // samples sent to the worklet
    played: 0, // samples it had played at its last report
    lead: new SoundLead(startMs(navigator.hardwareConcurrency || 1)),
    lateness: new Lateness(),
    output: null, // the port to the worklet
    started: false, // the sound output plays (after its first reports)
    primeFrom: null,
  };
  seek(show);
}

// The sound output starts once its first reports have said how late they come and the whole
// lead is queued, so that it does not begin short.
function play({ show: id, output }) {
  if (!show || show.id !== id) return;
  const current = show;
  current.output = output;
  output.onmessage = (event) => onOutputReport(current, event.data);
  post({ type: 'lead', show: id, ms: Math.round(current.lead.ms) });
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
  play,
  stop,
  key: ({ show: id, name, pressed }) => {
    if (show && show.id === id && !show.ended) engine.ccall('gm_web_key', 'number', ['string', 'number'], [name, pressed ? 1 : 0]);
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

// Messages that come while the engine loads wait for it.
const waiting = [];
self.onmessage = (event) => {
  if (engine) handlers[event.data.type]?.(event.data);
  else waiting.push(event.data);
};

(async () => {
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
  post({ type: 'loaded' });
  for (const message of waiting.splice(0)) handlers[message.type]?.(message);
})();
