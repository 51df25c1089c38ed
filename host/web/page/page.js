// The page's course of a show: the link read, the engine's worker asked for the show, the first
// frame shown, the sound started on a gesture, and then, once per display refresh, the frame
// that belongs to the sound being heard. The main thread only shows frames and passes keys:
// the engine runs in its worker (engine_worker.js) and feeds the sound worklet itself, so a
// busy page cannot starve the sound. When the display cannot keep up, frames are skipped by
// their time, evenly, and the sound stays whole.
//
// Moving in the show: a pause holds the sound (faded) and the frame; a seek ends the show
// playing and starts one that goes on from the moment sought with the keys of the run before
// it (the worker computes ahead to it, mostly without the FM chip), then plays on if it played.
import { FrameQueue } from './frame_queue.js';
import { listen } from './input.js';
import { linkTo, readLink } from './links.js';
import { createPicture } from './picture.js';
import { createControls } from './player.js';
import { openSound, setLevel, ShowSound } from './sound.js';
import { say, setData, setState, setStatus, showError, state } from './state.js';

const TICKS_PER_SAMPLE = 288;
const CRYSTAL_HZ = 14318180;
const STATUS_EVERY_MS = 100;
const SEEK_STEP_SECONDS = 5;
const LATEST_SECONDS = 600;
const SERVE_HINT = 'serve this folder from a web server (bash tools/setup.sh web), with ' +
                   'gravel-moon.mjs and gravel-moon.wasm beside index.html';

const stage = document.getElementById('stage');
const help = document.getElementById('help');
const helpButton = document.getElementById('help-button');
const worker = new Worker('engine_worker.js', { type: 'module' });
const picture = createPicture(stage, document.getElementById('screen'), worker, (kind) => setData('picture', kind));

let link = null;
let show = null; // the show being played
let shows = 0;
let statusAt = -Infinity;

// A picture the queue lets go of goes back to the engine, unless it went on to the view.
const release = (p) => {
  if (!p.given) worker.postMessage({ type: 'release', pixels: p.pixels }, [p.pixels]);
};
const frames = new FrameQueue(release);

function fail(text) {
  showError(text);
  if (show) {
    show.sound?.close();
    show.sound = null;
    worker.postMessage({ type: 'stop', show: show.id });
  }
}

// --- frames ---------------------------------------------------------------------------------

// The show time being heard, in crystal ticks.
function heardTicks(current) {
  const heard = current.sound ? current.sound.heardSamples() : 0;
  return (current.firstSample + heard) * TICKS_PER_SAMPLE;
}

function present(current, time) {
  const frame = frames.at(time);
  if (!frame) return;
  picture.show(frame.picture);
  setData('heard', (time / CRYSTAL_HZ).toFixed(3));
  if (frame.number !== current.shownNumber) {
    current.shownNumber = frame.number;
    current.shownTime = frame.time;
    setData('frame', frame.number);
    // To the millisecond below, as a link to it gives it: a link opens at the first frame at or
    // after its time.
    setData('time', (Math.floor((frame.time / CRYSTAL_HZ) * 1000) / 1000).toFixed(3));
    const now = performance.now();
    if (now - statusAt >= STATUS_EVERY_MS) {
      statusAt = now;
      setStatus(`${(frame.time / CRYSTAL_HZ).toFixed(1)} s · frame ${frame.number}`);
      controls.setTime(frame.time / CRYSTAL_HZ);
    }
  }
}

function animate(current) {
  if (show !== current || state() !== 'playing') return;
  present(current, heardTicks(current));
  requestAnimationFrame(() => animate(current));
}

function onFrame(message) {
  const current = show && show.id === message.show ? show : null;
  const p = message.pixels
    ? { width: message.width, height: message.height, pixels: message.pixels, given: false }
    : null;
  if (!current) {
    if (p) release(p);
    return;
  }
  frames.add(message.number, message.time, p);
  // While the page is hidden no refresh comes: frames already heard are let go here.
  if (current.sound) frames.at(heardTicks(current));
}

// --- sound ----------------------------------------------------------------------------------

function onSoundReport(current, sound) {
  if (show !== current) return;
  setData('underruns', (current.underrunsBefore ?? 0) + sound.underruns);
  setData('latency', Math.round(sound.latencyMs()));
  if (current.endSamples !== null && sound.heardSamples() >= current.endSamples) finish(current);
}

// --- the show's course ----------------------------------------------------------------------

function newShow(fields) {
  frames.clear();
  shows += 1;
  const underrunsBefore = Number(document.documentElement.dataset.underruns || 0);
  show = {
    id: shows, firstSample: 0, startTicks: 0, shownNumber: 0, shownTime: 0, sound: null, endSamples: null,
    playWhenReady: false, seeking: false, nextSeek: null, underrunsBefore, ...fields,
  };
  return show;
}

function prepare() {
  setState('loading');
  say('loading…');
  newShow({});
  worker.postMessage({ type: 'new', show: show.id, t: link.t, keys: link.keys });
}

function onReady(message) {
  show.firstSample = message.firstSample;
  show.startTicks = message.startTicks;
  show.seeking = false;
  setData('skippedChipTo', message.skippedChipTo.toFixed(3));
  present(show, show.startTicks);
  controls.setTime(show.startTicks / CRYSTAL_HZ);
  if (show.nextSeek !== null) {
    const target = show.nextSeek;
    show.nextSeek = null;
    seekTo(target, show.playWhenReady);
    return;
  }
  if (show.playWhenReady) {
    play().catch((error) => fail(error.message));
  } else if (link.paused || show.sought) {
    setState('paused');
    say('');
    controls.setPlaying(false);
  } else {
    setState('ready');
    say('click or press a key to start');
  }
}

async function play() {
  const current = show;
  setState('loading');
  await openSound();
  if (show !== current) return;
  const channel = new MessageChannel();
  current.sound = new ShowSound(channel.port1, (sound) => onSoundReport(current, sound));
  worker.postMessage({ type: 'play', show: current.id, output: channel.port2 }, [channel.port2]);
  setState('playing');
  say('');
  controls.setPlaying(true);
  animate(current);
}

function pause() {
  show.sound.setPaused(true);
  setState('paused');
  controls.setPlaying(false);
}

function resume() {
  if (!show.sound) return play().catch((error) => fail(error.message));
  show.sound.setPaused(false);
  setState('playing');
  controls.setPlaying(true);
  animate(show);
  return undefined;
}

function pauseOrPlay() {
  const now = state();
  if (now === 'playing') pause();
  else if (now === 'paused' || now === 'ready') resume();
  else if (now === 'ended') gesture();
}

// The show goes on from `seconds`: a show of the engine's that starts there with the keys of
// this one before it. A seek asked for while one computes is done after it.
function seekTo(seconds, playAfter = state() === 'playing') {
  if (!show || state() === 'error') return;
  const target = Math.min(LATEST_SECONDS, Math.max(0, seconds));
  if (show.seeking) {
    show.nextSeek = target;
    return;
  }
  const from = show.id;
  show.sound?.close();
  newShow({ seeking: true, sought: true, playWhenReady: playAfter, target });
  setState('loading');
  controls.setTime(target);
  worker.postMessage({ type: 'seek', show: show.id, from, seconds: target });
}

function seekBy(seconds) {
  const base = show.seeking ? (show.nextSeek ?? show.target) : show.shownTime / CRYSTAL_HZ;
  seekTo(base + seconds, show.seeking ? show.playWhenReady : state() === 'playing');
}

// A link to the moment on screen, with the keys of the run before it: the worker has them.
function share() {
  if (!show || show.seeking || show.shownNumber === 0) return;
  worker.postMessage({ type: 'keys', show: show.id, seconds: show.shownTime / CRYSTAL_HZ });
}

async function onKeys(message) {
  const address = `${location.origin}${location.pathname}`;
  const url = linkTo(address, message.seconds, message.list);
  let copied = false;
  try {
    await navigator.clipboard.writeText(url);
    copied = true;
  } catch {
    // no clipboard here (or not allowed): the link is shown, selected, to copy by hand
  }
  controls.showLink(url, copied);
}

function finish(current) {
  current.sound?.close();
  current.sound = null;
  frames.clear();
  setState('ended');
  say('click to watch again');
  controls.setPlaying(false);
}

function leave() {
  worker.postMessage({ type: 'stop', show: show.id });
  finish(show);
}

// What a click, a key or a tap does in each state.
function gesture() {
  const now = state();
  if (now === 'ready' || now === 'paused') resume();
  else if (now === 'ended') {
    prepare();
    show.playWhenReady = true;
  }
}

const controls = createControls({
  pauseOrPlay,
  seekTo: (seconds) => seekTo(seconds),
  seekBy,
  setLevel,
  share,
});

const fromWorker = {
  loaded: (m) => controls.setMusician(m.musician),
  seeking: (m) => say(`seeking ${m.seconds.toFixed(0)} s …`),
  ready: onReady,
  frame: onFrame,
  scenes: (m) => controls.setScenes(m.starts, Math.max(m.end ?? 115, show.startTicks / CRYSTAL_HZ)),
  keys: onKeys,
  lead: (m) => setData('lead', m.ms),
  ended: (m) => {
    show.endSamples = m.samples;
  },
  error: (m) => {
    if (m.engine) fail(`the engine (${m.engine}) did not load (${m.message}): ${SERVE_HINT}`);
    else fail(m.message);
  },
};

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'frame') return onFrame(message);
  if (message.show !== undefined && message.show !== null && (!show || message.show !== show.id)) return;
  fromWorker[message.type]?.(message);
};
worker.onerror = (event) => {
  event.preventDefault();
  fail(`the engine's worker (engine_worker.js) did not load: ${SERVE_HINT}`);
};

// --- events ---------------------------------------------------------------------------------

listen({
  stage,
  fullscreenButton: document.getElementById('fullscreen'),
  playing: () => state() === 'playing',
  showKey: (name, pressed) => worker.postMessage({ type: 'key', show: show.id, name, pressed }),
  gesture,
  leave,
  player: {
    ready: () => show !== null && ['ready', 'playing', 'paused', 'ended', 'loading'].includes(state()) &&
                 (state() !== 'loading' || show.seeking),
    pauseOrPlay: () => (show.seeking ? undefined : pauseOrPlay()),
    back: () => seekBy(-SEEK_STEP_SECONDS),
    on: () => seekBy(SEEK_STEP_SECONDS),
    toStart: () => seekTo(0, show.seeking ? show.playWhenReady : state() === 'playing'),
    mute: () => controls.mute(),
    louder: () => controls.louder(),
    softer: () => controls.softer(),
    share,
  },
});
helpButton.addEventListener('click', () => {
  help.hidden = !help.hidden;
  helpButton.setAttribute('aria-expanded', String(!help.hidden));
});

// Anything that goes wrong later still ends on the error line.
const failUnexpectedly = (what) => {
  if (state() !== 'error') fail(`the show stopped: ${what}`);
};
window.addEventListener('error', (event) => failUnexpectedly(event.message));
window.addEventListener('unhandledrejection', (event) => failUnexpectedly(event.reason?.message ?? String(event.reason)));

try {
  link = readLink(location.search);
  prepare();
} catch (error) {
  fail(error.message);
}
