// The page: the link read, the engine's worker asked for the session, and then what the player
// there says, shown: its state, the frame of the sound being heard (once per display refresh),
// the sound itself started, paused and let go of. The player (its states, the rules of every
// move, the keys, the scenes) is the engine's; the page passes the viewer's moves and keys on
// with the frame on screen, and draws. The engine runs in its worker (engine_worker.js) and feeds
// the sound worklet itself, so a busy page cannot starve the sound. When the display cannot keep
// up, frames are skipped by their time, evenly, and the sound stays whole.
import { FrameQueue } from './frame_queue.js';
import { listen } from './input.js';
import { linkTo, readLink } from './links.js';
import { createMusicView } from './music.js';
import { createPicture } from './picture.js';
import { createControls } from './player.js';
import { post, receiver } from './protocol.js';
import { keepForOffline, NEWER_VERSION, newerBuildHere } from './release.js';
import { openSound, setLevel, ShowSound } from './sound.js';
import { say, setData, setState, setStatus, showError, state } from './state.js';

const STATUS_EVERY_MS = 100;
const SERVE_HINT = 'serve this folder from a web server (bash tools/setup.sh web), with all ' +
                   'the files of its build beside index.html';
// On a touch screen a tap starts the show, elsewhere a click or a key.
const touchScreen = () => matchMedia('(pointer: coarse)').matches;
const MESSAGES = {
  loading: () => loadingText(),
  ready: () => (touchScreen() ? 'tap to start' : 'click or press a key to start'),
  ended: () => (touchScreen() ? 'tap to watch again' : 'click to watch again'),
};
// A load that takes longer than this shows how much of the engine's files has arrived; a quick
// one never does, so nothing flashes past.
const PROGRESS_AFTER_MS = 500;

const stage = document.getElementById('stage');
const help = document.getElementById('help');
const helpButton = document.getElementById('help-button');
const poster = document.getElementById('poster');
const startButton = document.getElementById('start');
const worker = new Worker('engine_worker.js', { type: 'module' });
const picture = createPicture(stage, document.getElementById('screen'), worker, (kind) => setData('picture', kind));

let constants = null; // the engine's: crystalHz, ticksPerSample, sampleRateHz, latestSeconds, stepSeconds, sceneNames
let link = null;
const show = 1; // the page's one session (a page plays one link)
const music = createMusicView({ canvas: document.getElementById('music'), button: document.getElementById('music-button'), engine: worker, show });
let run = null; // the run shown: { id, landedAt, heardFrom, shownNumber, shownTime, sound, endSamples, heardEnd }
let statusAt = -Infinity;
let pictureBytes = 0; // the bytes of the pictures the engine has sent, for the page's benchmark
let loadedShare = 0; // of the engine's files, 0 to 1, as the engine's worker counts them arriving

// A picture the queue lets go of goes back to the engine, unless it went on to the view.
const release = (p) => {
  if (!p.given) post(worker, 'release', { pixels: p.pixels }, [p.pixels]);
};
const frames = new FrameQueue(release);
const seconds = (ticks) => ticks / constants.crystalHz;

function fail(text) {
  showPoster('error');
  showError(text);
  run?.sound?.close();
  if (run) run.sound = null;
  // A file this page needs may be gone because the host has a newer build: say so instead.
  newerBuildHere().then((newer) => {
    if (!newer) return;
    showError(NEWER_VERSION);
    stage.addEventListener('click', () => location.reload(), { once: true }); // a click or a tap reloads
  });
}

// --- frames ---------------------------------------------------------------------------------

// The show time being heard, in crystal ticks.
function heardTicks(current) {
  const heard = current.sound ? current.sound.heardSamples() : 0;
  return (current.heardFrom + heard) * constants.ticksPerSample;
}

function present(current, time) {
  const frame = frames.at(time);
  if (!frame) return;
  picture.show(frame.picture, state() !== 'playing');
  music.at(current.id, current.heardFrom + (current.sound ? current.sound.heardSamples() : 0));
  setData('heard', seconds(time).toFixed(3));
  if (frame.number === current.shownNumber) return;
  current.shownNumber = frame.number;
  current.shownTime = frame.time;
  setData('frame', frame.number);
  // To the millisecond below, as a link to it gives it: a link opens at the first frame at or
  // after its time.
  setData('time', (Math.floor(seconds(frame.time) * 1000) / 1000).toFixed(3));
  const now = performance.now();
  if (now - statusAt >= STATUS_EVERY_MS || state() !== 'playing') {
    statusAt = now;
    setStatus(`${seconds(frame.time).toFixed(1)} s · frame ${frame.number}`);
    setData('pictureBytes', pictureBytes);
    controls.setTime(seconds(frame.time));
  }
}

function animate(current) {
  if (run !== current || state() !== 'playing' || !current.sound) return;
  present(current, heardTicks(current));
  requestAnimationFrame(() => animate(current));
}

function onFrame(message) {
  const p = message.pixels
    ? { width: message.width, height: message.height, pixels: message.pixels, given: false }
    : null;
  if (p) pictureBytes += p.pixels.byteLength;
  if (!run || message.run !== run.id) {
    if (p) release(p);
    return;
  }
  frames.add(message.number, message.time, p);
  // While the page is hidden no refresh comes: frames already heard are let go here.
  if (run.sound) frames.at(heardTicks(run));
}

// --- sound ----------------------------------------------------------------------------------

function onSoundReport(current, sound) {
  if (run !== current) return;
  setData('underruns', current.underrunsBefore + sound.underruns);
  setData('latency', Math.round(sound.latencyMs()));
  // The end is heard once the worklet has played the run's last samples (the sound heard stays a
  // latency behind them).
  if (current.endSamples !== null && !current.heardEnd && (sound.ended || sound.heardSamples() >= current.endSamples)) {
    current.heardEnd = true;
    post(worker, 'heardEnd', { show, run: current.id });
  }
}

// The run's sound: a worklet node fed by the engine through a port of its own.
function startSound(current) {
  const channel = new MessageChannel();
  current.sound = new ShowSound(channel.port1, (sound) => onSoundReport(current, sound));
  post(worker, 'play', { show, run: current.id, output: channel.port2 }, [channel.port2]);
}

// --- the start ------------------------------------------------------------------------------

// The poster (the title picture, with its play button) covers the view while the page loads and
// waits for the first gesture; once gone it stays gone. A link to a later moment shows that
// moment's frame as soon as it is ready.
function showPoster(now) {
  if (poster.hidden) return;
  poster.hidden = !(now === 'loading' || (now === 'ready' && link?.t === null));
  startButton.disabled = now !== 'ready';
}

function loadingText() {
  return performance.now() >= PROGRESS_AFTER_MS ? `loading… ${Math.floor(loadedShare * 100)} %` : 'loading…';
}

function onProgress({ share }) {
  loadedShare = share;
  if (state() === 'loading') say(loadingText());
}

// --- what the player says -------------------------------------------------------------------

// A run the player started: the frames and the sound of the one before go.
function newRun(id) {
  run?.sound?.close();
  frames.clear();
  const underrunsBefore = Number(document.documentElement.dataset.underruns || 0);
  run = { id, landedAt: -1, heardFrom: 0, shownNumber: 0, shownTime: 0, sound: null, endSamples: null,
          heardEnd: false, underrunsBefore };
}

function onState({ run: id, state: now, target }) {
  if (state() === 'error') return;
  if (!run || id !== run.id) newRun(id);
  setState(now);
  showPoster(now);
  setData('target', target.toFixed(3));
  say(MESSAGES[now]?.() ?? '');
  controls.setPlaying(now === 'playing');
  if (now === 'computing' || now === 'loading') controls.setTime(target);
  if (run.landedAt < 0) return;
  // The sound follows the player: made when it first plays, held while paused, gone at the end.
  if (now === 'playing' && !run.sound) startSound(run);
  run.sound?.setPaused(now !== 'playing');
  if (now === 'playing') animate(run);
  if (now !== 'playing') present(run, now === 'ended' ? Infinity : run.shownTime);
}

function onReady(message) {
  if (!run || message.run !== run.id) return;
  run.landedAt = message.landedAt;
  run.heardFrom = message.heardFrom;
  // Where the run took the FM chip's state from a snapshot, or "none" where it computed it in full.
  setData('skippedChipTo', message.skippedChipTo === null ? 'none' : message.skippedChipTo.toFixed(3));
  setData('trailBytes', message.trailBytes);
  present(run, run.landedAt);
  controls.setTime(seconds(run.landedAt));
}

// A move of the player's, from the frame on screen.
function move(name, value = 0) {
  if (!run || state() === 'error') return;
  const shown = run.shownNumber > 0 ? { run: run.id, number: run.shownNumber, time: run.shownTime } : null;
  post(worker, 'move', { show, move: name, value, shown });
}

// A click, a key or a tap that starts the sound: the sound output opens within the gesture.
function gesture() {
  const now = state();
  if (!['ready', 'paused', 'ended'].includes(now)) return;
  // "play", not a toggle: a second gesture before the first has played leaves it playing.
  openSound(constants.sampleRateHz).then(() => move('play')).catch((error) => fail(error.message));
}

// K, the play button and the media keys: a pause while playing; otherwise play. A move computing
// ahead is told to land the other way, once the sound output is open (it may never have been,
// or still be loading its worklet), so that it never lands playing without one.
function playOrPause() {
  const now = state();
  if (now === 'playing') move('playOrPause');
  else if (now === 'computing') openSound(constants.sampleRateHz).then(() => move('playOrPause')).catch((error) => fail(error.message));
  else gesture();
}

// A link to the moment on screen, with the keys of the run before it: the engine has them.
function share() {
  if (!run || run.shownNumber === 0 || state() === 'computing') return;
  post(worker, 'link', { show, seconds: seconds(run.shownTime) });
}

async function onLinked(message) {
  const address = `${location.origin}${location.pathname}`;
  const url = linkTo(address, message.seconds, message.keys);
  let copied = false;
  try {
    await navigator.clipboard.writeText(url);
    copied = true;
  } catch {
    // no clipboard here (or not allowed): the link is shown, selected, to copy by hand
  }
  controls.showLink(url, copied);
}

const controls = createControls({
  pauseOrPlay: playOrPause,
  pause: () => move('pause'),
  play: gesture,
  seekTo: (at) => move('to', at),
  seekBy: (by) => move(by < 0 ? 'back' : 'ahead'),
  setLevel,
  share,
});

const mine = (handler) => (message) => {
  if (message.show === show) handler(message);
};
worker.onmessage = receiver('page', {
  loaded: (m) => {
    constants = m.constants;
    controls.setMusician(m.musician);
    controls.setSceneNames(constants.sceneNames);
    if (link) post(worker, 'session', { show, t: link.t, keys: link.keys, paused: link.paused });
  },
  progress: onProgress,
  table: (m) => {
    setData('chipTable', m.status);
    if (m.status === 'used') console.info(`gravel-moon: the chip snapshots are this build's own: ${m.why}`);
    else console.warn(`gravel-moon: the chip snapshots are ${m.status} (${m.why}): links and moves compute the chip in full`);
  },
  state: mine(onState),
  seeking: mine((m) => say(`seeking ${m.seconds.toFixed(0)} s …`)),
  ready: mine(onReady),
  frame: mine(onFrame),
  scenes: mine((m) => {
    if (run && m.run === run.id) controls.setScenes(m.starts, Math.max(m.length, seconds(Math.max(run.landedAt, 0))));
  }),
  linked: mine(onLinked),
  lead: mine((m) => setData('lead', m.ms)),
  ended: mine((m) => {
    if (run && m.run === run.id) run.endSamples = m.samples;
  }),
  error: (m) => {
    if (m.engine) fail(`the engine (${m.engine}) did not load (${m.message}): ${SERVE_HINT}`);
    else fail(m.message);
  },
});
worker.onerror = (event) => {
  event.preventDefault();
  fail(`the engine's worker (engine_worker.js) did not load: ${SERVE_HINT}`);
};

// --- events ---------------------------------------------------------------------------------

listen({
  stage,
  fullscreenButton: document.getElementById('fullscreen'),
  playing: () => state() === 'playing',
  showKey: (name, pressed) => post(worker, 'key', { show, name, pressed }),
  gesture,
  leave: () => post(worker, 'leave', { show }),
  player: {
    ready: () => run !== null && ['ready', 'playing', 'paused', 'computing', 'ended'].includes(state()),
    act: (action, value) => {
      if (action === 'mute') controls.mute();
      else if (action === 'louder') controls.louder();
      else if (action === 'softer') controls.softer();
      else if (action === 'share') share();
      else if (action === 'musicView') music.toggle();
      else if (action === 'playOrPause') playOrPause();
      else move(action, value);
    },
  },
});
// The poster's button: a click, Enter or Space on it, or a screen reader's press.
startButton.addEventListener('click', gesture);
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

keepForOffline();
try {
  link = readLink(location.search);
  setState('loading');
  say(MESSAGES.loading());
  setTimeout(() => {
    if (state() === 'loading') say(loadingText());
  }, PROGRESS_AFTER_MS - performance.now());
} catch (error) {
  fail(error.message);
}
