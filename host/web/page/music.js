// The music view beside the picture (below it on a phone held upright): the channels' scopes and
// the pattern of the moment being heard, drawn by the engine (music_view_feed.h, as RGBA) only
// while the view is shown and at most once per frame shown, and put at the canvas's own pixels by
// a view worker of its own on #music handed over to it (on the page's thread where a canvas
// cannot be handed over). The page tells it the moment heard (`at`, each frame it
// presents, and while paused or after a seek the moment it holds); V and the button go from none
// to the music view, to the channels' scopes alone, and back to none.
import { post, receiver } from './protocol.js';
import { MusicCanvas } from './music_canvas.js';

// The view's side at most, in the display's pixels: the engine draws every pixel of it.
const MOST_PIXELS = 1600;

// `engine`: the engine's worker; `show`: the page's session.
// What the view shows in turn, as the engine's kinds of view number them (music_view_layout.h).
const KINDS = [null, { name: 'music', kind: 0 }, { name: 'scopes', kind: 1 }];

export function createMusicView({ canvas, button, engine, show }) {
  let shown = 0; // KINDS' index: 0 none
  let width = 0;
  let height = 0;
  let moment = null; // { run, heard }: the run shown and the show's sample heard
  let asked = null; // the last view asked for

  const channel = new MessageChannel();
  post(engine, 'musicPort', { port: channel.port1 }, [channel.port1]);
  if (canvas.transferControlToOffscreen) {
    const worker = new Worker('view_worker.js', { type: 'module' });
    const offscreen = canvas.transferControlToOffscreen();
    post(worker, 'musicStart', { canvas: offscreen, engine: channel.port2 }, [offscreen, channel.port2]);
  } else {
    const drawer = new MusicCanvas(canvas);
    const port = channel.port2;
    port.onmessage = receiver('view', {
      musicPicture: (picture) => {
        drawer.show(picture);
        post(port, 'release', { pixels: picture.pixels }, [picture.pixels]);
      },
    });
  }

  function ask() {
    // In fullscreen only the picture is seen.
    if (!shown || !moment || width === 0 || height === 0 || document.fullscreenElement) return;
    const { kind } = KINDS[shown];
    if (asked && asked.run === moment.run && asked.heard === moment.heard && asked.width === width && asked.height === height && asked.kind === kind) return;
    asked = { run: moment.run, heard: moment.heard, width, height, kind };
    post(engine, 'music', { show, ...asked });
  }

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    width = Math.min(MOST_PIXELS, Math.round(canvas.clientWidth * ratio));
    height = Math.min(MOST_PIXELS, Math.round(canvas.clientHeight * ratio));
    ask();
  }
  new ResizeObserver(fit).observe(canvas);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  function setShown(index) {
    shown = index;
    document.documentElement.dataset.music = shown ? 'on' : 'off';
    canvas.dataset.view = shown ? KINDS[shown].name : 'none';
    button.setAttribute('aria-pressed', String(shown !== 0));
    asked = null;
    fit();
  }
  const next = () => setShown((shown + 1) % KINDS.length);
  button.addEventListener('click', next);
  setShown(0);

  return {
    toggle: next,
    // The moment being heard: run `run`, the show's sample `heard`.
    at(run, heard) {
      moment = { run, heard };
      ask();
    },
  };
}
