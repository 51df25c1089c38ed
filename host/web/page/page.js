// The page: the link read, the engine's worker asked for the session, and then what the player
// there says, shown: its state, the frame of the sound being heard (once per display refresh),
// the sound itself started, paused and let go of. The player (its states, the rules of every
// move, the keys, the scenes), the input table and the volume are the engine's; the page passes
// the viewer's events on with the frame on screen, and draws. The engine runs in its worker
// (engine_worker.js) and feeds the sound worklet itself, so a busy page cannot starve the sound.
// When the display cannot keep up, frames are skipped by their time, evenly, and the sound stays
// whole.
import { clockText, createControls } from './control_bar.js';
import { FrameQueue } from './frame_queue.js';
import { listen } from './input.js';
import { linkTo, readLink } from './links.js';
import { createMusicView } from './music.js';
import { createPicture } from './picture.js';
import { post, receiver } from './protocol.js';
import { keepForOffline, NEWER_VERSION, newerBuildHere } from './release.js';
import { openSound, setGain, ShowSound, soundOpened } from './sound.js';
import { say, setData, setState, setStatus, showError, state } from './state.js';

const STATUS_EVERY_MS = 100;
const SERVE_HINT = 'serve this folder from a web server (bash tools/setup.sh web), with all ' +
                   'the files of its build beside index.html';
// On a touch screen a tap starts the show, elsewhere a click or a key.
const touchScreen = () => matchMedia('(pointer: coarse)').matches;
// What the message over the picture says in a state, by the state's name.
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

let constants = null; // the engine's (engine_session.js readConstants)
let link = null;
const show = 1; // the page's one session (a page plays one link)
const music = createMusicView({ canvas: document.getElementById('music'), button: document.getElementById('music-button'), engine: worker, show });
let run = null; // the run shown: { id, landedAt, heardFrom, shownNumber, shownTime, sound, opening, endSamples, heardEnd }
let statusAt = -Infinity;
let pictureBytes = 0; // the bytes of the pictures the engine has sent the view, for the page's benchmark
let loadedShare = 0; // of the engine's files, 0 to 1, as the engine's worker counts them arriving

// The frames computed ahead, by number and time; their pictures go to the view, not here.
const frames = new FrameQueue();
const seconds = (ticks) => ticks / constants.crystalHz;

function fail(text) {
  showPoster(null);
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

// The frame of show time `time` on screen; the status line and the bar name it (while playing, a
// few times a second; held, at once).
function present(current, time) {
  const frame = frames.at(time);
  if (!frame) return;
  const holds = !state().plays;
  picture.show(frame, holds);
  music.at(current.id, current.heardFrom + (current.sound ? current.sound.heardSamples() : 0));
  setData('heard', seconds(time).toFixed(3));
  const moved = frame.number !== current.shownNumber;
  if (moved) {
    current.shownNumber = frame.number;
    current.shownTime = frame.time;
    setData('frame', frame.number);
    // To the millisecond below, as a link to it gives it: a link opens at the first frame at or
    // after its time.
    setData('time', (Math.floor(seconds(frame.time) * 1000) / 1000).toFixed(3));
  }
  const now = performance.now();
  if ((moved && now - statusAt >= STATUS_EVERY_MS) || holds) {
    statusAt = now;
    setStatus(`${seconds(current.shownTime).toFixed(1)} s · frame ${current.shownNumber}`);
    setData('pictureBytes', pictureBytes);
    controls.setTime(seconds(current.shownTime));
  }
}

function animate(current) {
  if (run !== current || !state().plays || !current.sound) return;
  present(current, heardTicks(current));
  requestAnimationFrame(() => animate(current));
}

function onFrame(message) {
  // A frame whose picture changed has its size (the picture went to the view by its number).
  const changed = message.width !== undefined;
  if (changed) pictureBytes += message.width * message.height + constants.paletteBytes;
  if (!run || message.run !== run.id) return;
  const p = changed ? { run: message.run, number: message.number, width: message.width, height: message.height } : null;
  frames.add(message.number, message.time, p);
  // While the page is hidden no refresh comes: frames already heard are let go here, and the view
  // lets go of their pictures.
  if (!run.sound || !state().plays) return;
  const heard = frames.at(heardTicks(run));
  if (heard) picture.show(heard, false);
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

// The run's sound: a worklet node fed by the engine through a port of its own, once the sound
// output the viewer's gesture opened is ready (its worklet may still be loading).
function startSound(current) {
  current.opening = true;
  soundOpened(constants.sampleRateHz).then(() => {
    if (run !== current) return;
    const channel = new MessageChannel();
    current.sound = new ShowSound(channel.port1, (sound) => onSoundReport(current, sound));
    current.sound.setPaused(!state().plays);
    post(worker, 'play', { show, run: current.id, output: channel.port2 }, [channel.port2]);
    if (state().plays) animate(current);
  }).catch((error) => fail(error.message));
}

// --- the start ------------------------------------------------------------------------------

// The poster (the title picture, with its play button) covers the view while the page loads and
// waits for the first gesture; once gone it stays gone. A link to a later moment shows that
// moment's frame as soon as it is ready.
let landedOnce = false; // a run of the page's has landed
function showPoster(row) {
  if (poster.hidden) return;
  poster.hidden = !row || !((row.computes && !landedOnce) || (row.waits && !row.over && link?.t === null));
  // Once the poster has gone, Tab reaches the picture too, where the show's keys go to the show.
  if (poster.hidden) stage.tabIndex = 0;
}

function loadingText() {
  return performance.now() >= PROGRESS_AFTER_MS ? `loading… ${Math.floor(loadedShare * 100)} %` : 'loading…';
}

function onProgress({ share }) {
  loadedShare = share;
  if (!constants) say(startWanted ? `${loadingText()} (the show starts once it has loaded)` : loadingText());
}

// --- what the player says -------------------------------------------------------------------

// A run the player started: the frames and the sound of the one before go.
function newRun(id) {
  run?.sound?.close();
  frames.clear();
  const underrunsBefore = Number(document.documentElement.dataset.underruns || 0);
  run = { id, landedAt: -1, heardFrom: 0, shownNumber: 0, shownTime: 0, sound: null, opening: false, endSamples: null,
          heardEnd: false, underrunsBefore };
}

function onState({ run: id, state: index, target }) {
  if (state().failed) return;
  const row = constants.states[index];
  if (!run || id !== run.id) newRun(id);
  setState(row);
  showPoster(row);
  setData('target', target.toFixed(3));
  say(MESSAGES[row.name]?.() ?? '');
  controls.setPlaying(row.plays);
  if (row.computes) controls.setTime(target);
  if (run.landedAt < 0) return;
  // The sound follows the player: made when it first plays, held while paused, gone at the end.
  if (row.plays && !run.sound && !run.opening) startSound(run);
  run.sound?.setPaused(!row.plays);
  if (row.plays) animate(run);
  else present(run, row.over ? Infinity : run.shownTime);
}

function onReady(message) {
  if (!run || message.run !== run.id) return;
  landedOnce = true;
  run.landedAt = message.landedAt;
  run.heardFrom = message.heardFrom;
  // Where the run took the FM chip's state from a snapshot, or "none" where it computed it in full.
  setData('skippedChipTo', message.skippedChipTo === null ? 'none' : message.skippedChipTo.toFixed(3));
  setData('trailBytes', message.trailBytes);
  present(run, run.landedAt);
  controls.setTime(seconds(run.landedAt));
}

// The frame on screen, which the player counts a move from.
const shownFrame = () => (run && run.shownNumber > 0 ? { run: run.id, number: run.shownNumber, time: run.shownTime } : null);

// A move of the player's, from the frame on screen.
function move(name, value = 0) {
  if (state().failed) return;
  post(worker, 'move', { show, move: name, value, shown: shownFrame() });
}

// A click, a key or a tap: the sound output opens within the gesture (the browser lets it play
// only then), whatever it then does.
function opened() {
  if (constants) openSound(constants.sampleRateHz);
}

// A click or a tap that starts the show or plays it again: "play", not a toggle, so that a second
// one before the first has played leaves it playing; while the page loads, kept for when it lands.
function gesture() {
  opened();
  move('play');
}

function share() {
  post(worker, 'link', { show, shown: shownFrame() });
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

// --- the help -------------------------------------------------------------------------------

function setHelp(open) {
  help.hidden = !open;
  helpButton.setAttribute('aria-expanded', String(open));
  if (open) help.focus();
}

// The help's key table, from the engine's: the keys and what they do here and in the window.
function fillHelp(rows) {
  const table = document.getElementById('keys');
  const cell = (tag, text) => {
    const element = document.createElement(tag);
    element.textContent = text || '\u2014';
    return element;
  };
  const head = document.createElement('tr');
  head.append(cell('th', 'Key'), cell('th', 'In the page'), cell('th', 'In the window'));
  table.replaceChildren(head, ...rows.map((row) => {
    const line = document.createElement('tr');
    line.append(cell('td', row.keys), cell('td', row.page), cell('td', row.window));
    return line;
  }));
}

// The save panel: the run watched (its keys, from the engine) saved as files; the picture on
// screen at the size it is shown. Its code is loaded when it is first opened.
let savePanel = null;
function openSavePanel() {
  savePanel ??= import('./save_panel.js').then(({ createSavePanel }) => createSavePanel({
    askKeys: () => post(worker, 'link', { show, shown: shownFrame(), purpose: 'save' }),
    pictureSize: () => {
      const view = document.getElementById('view');
      return { width: Math.round(view.clientWidth * devicePixelRatio), height: Math.round(view.clientHeight * devicePixelRatio) };
    },
  }));
  savePanel.then((panel) => panel.open(), (error) => showError(`the save panel (save_panel.js) did not load: ${error.message}`));
}
document.getElementById('save').addEventListener('click', openSavePanel);

const controls = createControls({
  pauseOrPlay: () => {
    opened();
    move('playOrPause');
  },
  play: gesture,
  pause: () => move('pause'),
  seekTo: (at) => move('to', at),
  back: () => move('back'),
  ahead: () => move('ahead'),
  volume: (action, percent) => post(worker, 'volume', { action, percent }),
  restoreVolume: (percent, muted) => post(worker, 'volume', { action: 'restore', percent, muted }),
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
    fillHelp(constants.input.help);
    listenToTheViewer();
    startAsWanted();
  },
  progress: onProgress,
  table: (m) => {
    setData('chipTable', m.status);
    if (m.status === 'used') console.info(`gravel-moon: the chip snapshots are this build's own: ${m.why}`);
    else console.warn(`gravel-moon: the chip snapshots are ${m.status} (${m.why}): links and moves compute the chip in full`);
  },
  state: mine(onState),
  seeking: mine((m) => say(`seeking to ${clockText(m.target)} … ${Math.floor(m.share * 100)} %`)),
  ready: mine(onReady),
  frame: mine(onFrame),
  scenes: mine((m) => {
    if (run && m.run === run.id) controls.setScenes(m.starts, m.length);
  }),
  linked: mine((m) => (m.purpose === 'save' ? savePanel?.then((panel) => panel.linked(m)) : onLinked(m))),
  level: (m) => {
    setGain(m.gain);
    controls.showVolume(m.percent, m.muted);
  },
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

// Until the engine has loaded, a key or a click is the wish to start: the message says it is
// kept, and once the engine is there the show starts, where the browser lets the sound start
// without a gesture of its own (otherwise the next gesture starts it).
const LOADED_START_MS = 1000;
let startWanted = false;
function beforeTheTable(event) {
  if (event.type === 'keydown' && (event.ctrlKey || event.metaKey || event.repeat || event.code === 'Tab' ||
                                   /^(Shift|Alt|Control|Meta)/.test(event.code))) return;
  startWanted = true;
  say(`${loadingText()} (the show starts once it has loaded)`);
}
function startAsWanted() {
  if (!startWanted) return;
  const wait = new Promise((resolve, reject) => setTimeout(() => reject(new Error('not let')), LOADED_START_MS));
  Promise.race([openSound(constants.sampleRateHz), wait]).then(() => move('play'), () => {});
}
window.addEventListener('keydown', beforeTheTable);
stage.addEventListener('pointerdown', beforeTheTable);

function listenToTheViewer() {
  window.removeEventListener('keydown', beforeTheTable);
  stage.removeEventListener('pointerdown', beforeTheTable);
  listen({
    stage,
    fullscreenButton: document.getElementById('fullscreen'),
    input: constants.input,
    playing: () => state().plays,
    showKey: (name, pressed, repeat) => post(worker, 'key', { show, name, pressed, repeat }),
    gesture,
    onGesture: opened,
    closeOpen: () => {
      if (help.hidden) return false;
      setHelp(false);
      helpButton.focus();
      return true;
    },
    leave: () => post(worker, 'leave', { show }),
    act: (binding) => {
      if (binding.action === 'move') move(binding.move, binding.value);
      else if (binding.action === 'mute' || binding.action === 'louder' || binding.action === 'quieter') post(worker, 'volume', { action: binding.action });
      else if (binding.action === 'share') share();
      else if (binding.action === 'save') openSavePanel();
      else if (binding.action === 'musicView') music.toggle();
      else if (binding.action === 'help') setHelp(help.hidden);
    },
  });
}
// The poster's button: a click, Enter or Space on it, or a screen reader's press.
startButton.addEventListener('click', gesture);
helpButton.addEventListener('click', () => setHelp(help.hidden));

// Anything that goes wrong later still ends on the error line.
const failUnexpectedly = (what) => {
  if (!state().failed) fail(`the show stopped: ${what}`);
};
window.addEventListener('error', (event) => failUnexpectedly(event.message));
window.addEventListener('unhandledrejection', (event) => failUnexpectedly(event.reason?.message ?? String(event.reason)));

keepForOffline();
try {
  link = readLink(location.search);
  say(MESSAGES.loading());
  setTimeout(() => {
    if (!constants) say(loadingText());
  }, PROGRESS_AFTER_MS - performance.now());
  // The engine's worker takes the session as soon as its engine has loaded.
  post(worker, 'session', { show, t: link.t, keys: link.keys, paused: link.paused });
} catch (error) {
  fail(error.message);
}
