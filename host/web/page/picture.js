// The picture: the view shows the frame on screen at 4:3 on black, as large as the stage allows,
// scaled sharp at the display's own pixels (devicePixelRatio), and #screen (a 2-D canvas, hidden;
// tests read it back) holds that frame at its own size whenever the show holds still (paused,
// ready, ended); while it plays only #screen's size follows. The pictures go from the engine's
// worker to the view straight, through a port of their own (view_host.js): this thread has each
// frame's number, time and size only, and tells the view which frame is on screen. When the show
// holds still it asks the view for that picture, and #screen is drawn from the copy the view sends
// back; data-screen names the frame #screen holds while it holds the frame on screen (and is empty
// otherwise), so that a reader of #screen knows when it may.
//
// The view is drawn by its own worker (view_worker.js) on the canvas handed over to it, by WebGL
// where there is WebGL and with the 2-D canvas otherwise or once the WebGL context is lost (then a
// fresh canvas takes the lost one's place, in the same worker, which keeps its pictures). Where a
// worker has no WebGL but the page has (WebKit), the view runs on the page's thread instead: WebGL
// there costs it less than the 2-D canvas in a worker, whose every picture the browser copies on
// the page's thread anyway. There the pictures come to this thread, and #screen is drawn from them
// at once. Nothing is drawn while neither the picture nor the view's size changes.
import { expandPicture } from './indexed_picture.js';
import { post, receiver } from './protocol.js';
import { setData } from './state.js';
import { View } from './view_host.js';

// `engine`: the engine's worker, which gets the pictures' port; `onKind(kind)`: how the view is
// drawn (webgl or 2d).
export function createPicture(stage, screen, engine, onKind) {
  const screenContext = screen.getContext('2d', { willReadFrequently: true });
  // #screen's colours, kept because a lost GPU may take its contents with it (restored from here).
  let image = null;
  let canvas = document.getElementById('view');
  let webgl = true;
  let width = 0;
  let height = 0;
  let view = null; // { resize(), show(run, number, still) }: the view, in its worker or here
  let shown = null; // the frame on screen: { number, picture: { run, number, width, height } }
  let shownStill = false;
  let onScreen = null; // the picture #screen holds
  let asked = null; // the picture asked of the view for #screen

  // A fresh canvas in the place of the view's.
  function freshCanvas() {
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
  }

  // The engine sends the pictures to `port` from now on.
  const picturesTo = (port) => post(engine, 'pictures', { port }, [port]);

  // The view in a worker of its own. The engine's port is given once the worker has said how it
  // draws: should the view move to this thread, no picture has gone to the worker.
  function inWorker() {
    const worker = new Worker('view_worker.js', { type: 'module' });
    const channel = new MessageChannel();
    const offscreen = canvas.transferControlToOffscreen();
    post(worker, 'start', { canvas: offscreen, webgl, engine: channel.port2, width, height }, [offscreen, channel.port2]);
    let settled = false;
    worker.onmessage = receiver('page', {
      kind: ({ kind }) => {
        if (!settled && kind === '2d' && webgl && pageHasWebgl()) {
          worker.terminate();
          freshCanvas();
          onThisThread();
          return;
        }
        if (!settled) picturesTo(channel.port1);
        settled = true;
        onKind(kind);
      },
      // The WebGL context is lost: the 2-D canvas from now on, on a fresh canvas.
      lost: () => {
        webgl = false;
        freshCanvas();
        const fresh = canvas.transferControlToOffscreen();
        post(worker, 'start', { canvas: fresh, webgl, width, height }, [fresh]);
      },
      screen: drawScreen,
    });
    view = {
      resize: () => post(worker, 'size', { width, height }),
      show: (run, number, still) => post(worker, 'show', { run, number, still }),
    };
  }

  // The view on this thread.
  function onThisThread() {
    const channel = new MessageChannel();
    const here = new View({
      release: (pixels) => post(channel.port2, 'release', { pixels }, [pixels]),
      onKind,
      onLost: () => {
        webgl = false;
        freshCanvas();
        here.start(canvas, webgl);
      },
      onScreen: drawScreen,
      refresh: (draw) => draw(), // the page shows a frame once per display refresh
    });
    channel.port2.onmessage = receiver('view', { picture: (picture) => here.add(picture) });
    here.resize(width, height);
    here.start(canvas, webgl);
    picturesTo(channel.port1);
    view = { resize: () => here.resize(width, height), show: (run, number, still) => here.show(run, number, still) };
    // What was on screen, told to this view again.
    const frame = shown;
    shown = null;
    asked = null;
    if (frame) api.show(frame, shownStill);
  }

  function pageHasWebgl() {
    const probe = document.createElement('canvas').getContext('webgl');
    probe?.getExtension('WEBGL_lose_context')?.loseContext();
    return Boolean(probe);
  }

  // The view's size: the largest 4:3 box in the stage, in the display's pixels.
  function fit() {
    const cssWidth = Math.max(1, Math.floor(Math.min(stage.clientWidth, (stage.clientHeight * 4) / 3)));
    const cssHeight = Math.max(1, Math.floor((cssWidth * 3) / 4));
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(cssWidth * ratio);
    const h = Math.round(cssHeight * ratio);
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    if (w === width && h === height) return;
    width = w;
    height = h;
    view?.resize();
  }

  // data-screen: the frame #screen holds, while it holds the one on screen.
  const markScreen = () => setData('screen', shown && onScreen === shown.picture ? shown.number : '');

  // The view's copy of the picture #screen asked for: { run, number, width, height, pixels }.
  function drawScreen(picture) {
    if (!asked || picture.run !== asked.run || picture.number !== asked.number) return; // asked for another since
    const wanted = asked;
    asked = null;
    if (shown?.picture !== wanted) return; // the show has moved on
    if (!image || image.width !== picture.width || image.height !== picture.height) image = new ImageData(picture.width, picture.height);
    expandPicture(picture, image);
    screenContext.putImageData(image, 0, 0);
    onScreen = wanted;
    markScreen();
  }

  fit();
  if (canvas.transferControlToOffscreen) inWorker();
  else onThisThread();
  screen.addEventListener('contextrestored', () => image && screenContext.putImageData(image, 0, 0));
  new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit); // the device pixel ratio too (zoom, another display)

  const api = {
    // The frame on screen, { number, picture: { run, number, width, height } } (the picture that
    // of frame `picture.number`, which it repeats); `still`: the show holds still, and #screen
    // shows it too.
    show(frame, still) {
      const picture = frame.picture;
      if (screen.width !== picture.width || screen.height !== picture.height) {
        screen.width = picture.width;
        screen.height = picture.height;
        onScreen = null;
      }
      const moved = shown?.picture !== picture;
      shown = frame;
      shownStill = still;
      const toScreen = still && onScreen !== picture && asked !== picture;
      if (toScreen) asked = picture;
      if (moved || toScreen) view.show(picture.run, picture.number, toScreen);
      markScreen();
    },
  };
  return api;
}
