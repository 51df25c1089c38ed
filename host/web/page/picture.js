// The picture: #screen holds the frame at its own size (a 2-D canvas, hidden; tests read it
// back) whenever the show holds still (paused, ready, ended: while it plays only its size follows,
// so that the page's thread does not look up every picture's colours), and the view shows it at
// 4:3 on black, as large as the stage allows, scaled sharp at
// the display's own pixels (devicePixelRatio). The view is drawn by its own worker
// (view_worker.js) on the canvas handed over to it, by WebGL where there is WebGL and with the
// 2-D canvas otherwise or once the WebGL context is lost (then a fresh canvas takes the lost
// one's place). Where a worker has no WebGL but the page has (WebKit), WebGL on the page's
// thread costs it less than the 2-D canvas in a worker, whose every picture the browser copies
// on the page's thread anyway. Nothing is drawn while neither the picture nor the view's size
// changes.
import { expandPicture, PALETTE_BYTES } from './indexed_picture.js';
import { post, receiver } from './protocol.js';
import { ViewHost } from './view_host.js';

// `engine`: the engine's worker, which gets the pictures' buffers back; `onKind(kind)`: how the
// view is drawn (webgl or 2d).
export function createPicture(stage, screen, engine, onKind) {
  const screenContext = screen.getContext('2d', { willReadFrequently: true });
  // A copy of the picture on screen (its indices and palette): the picture's own buffer goes on to
  // the view, and a view made anew, or #screen, draws from it. #screen's colours, kept because a
  // lost GPU may take its contents with it (restored from here).
  let kept = null;
  let image = null;
  let canvas = document.getElementById('view');
  let drawer = null;
  let shown = null; // the picture on screen
  let webgl = true;
  let inWorker = Boolean(canvas.transferControlToOffscreen);
  let width = 0;
  let height = 0;

  const releaseToEngine = (pixels) => post(engine, 'release', { pixels }, [pixels]);

  function start() {
    if (inWorker) {
      const worker = new Worker('view_worker.js', { type: 'module' });
      const channel = new MessageChannel();
      post(engine, 'pictures', { port: channel.port1 }, [channel.port1]);
      const offscreen = canvas.transferControlToOffscreen();
      post(worker, 'start', { canvas: offscreen, webgl, engine: channel.port2, width, height }, [offscreen, channel.port2]);
      worker.onmessage = receiver('page', {
        lost: fallBack,
        kind: ({ kind }) => {
          if (kind === '2d' && webgl && pageHasWebgl()) moveTo(false);
          else onKind(kind);
        },
      });
      drawer = {
        resize: () => post(worker, 'size', { width, height }),
        show: (picture, keep) => post(worker, 'picture', { picture, keep }, [picture.pixels]),
        stop: () => worker.terminate(),
      };
    } else {
      const host = new ViewHost(canvas, { webgl, onKind, onLost: fallBack, release: releaseToEngine });
      host.resize(width, height);
      drawer = { resize: () => host.resize(width, height), show: (p, keep) => host.show(p, keep), stop: () => {} };
    }
  }

  // The view drawn anew on a fresh canvas, in a worker or on the page's thread, from the
  // picture on #screen.
  function moveTo(worker) {
    drawer.stop();
    inWorker = worker;
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    start();
    if (kept) {
      const bytes = kept.width * kept.height + PALETTE_BYTES;
      drawer.show({ width: kept.width, height: kept.height, pixels: kept.bytes.slice(0, bytes).buffer }, true);
    }
  }

  // The WebGL context is lost: the 2-D canvas from now on.
  function fallBack() {
    webgl = false;
    moveTo(Boolean(canvas.transferControlToOffscreen));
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
    drawer?.resize();
  }

  fit();
  start();
  screen.addEventListener('contextrestored', () => image && screenContext.putImageData(image, 0, 0));
  new ResizeObserver(fit).observe(stage);
  window.addEventListener('resize', fit); // the device pixel ratio too (zoom, another display)

  // #screen shows the picture on screen.
  function drawScreen() {
    if (!kept) return;
    if (!image || image.width !== kept.width || image.height !== kept.height) image = new ImageData(kept.width, kept.height);
    expandPicture({ width: kept.width, height: kept.height, pixels: kept.bytes.buffer }, image);
    screenContext.putImageData(image, 0, 0);
  }

  return {
    // Shows a picture { width, height, pixels }; its buffer goes on to the view and from there
    // back to the engine, so the picture is `given` after this. `still`: the show holds still.
    show(picture, still) {
      if (picture === shown) {
        if (still) drawScreen();
        return;
      }
      if (screen.width !== picture.width || screen.height !== picture.height) {
        screen.width = picture.width;
        screen.height = picture.height;
      }
      const bytes = picture.width * picture.height + PALETTE_BYTES;
      if (!kept || kept.bytes.length < bytes) kept = { bytes: new Uint8Array(bytes) };
      kept.width = picture.width;
      kept.height = picture.height;
      kept.bytes.set(new Uint8Array(picture.pixels, 0, bytes));
      if (still) drawScreen();
      shown = picture;
      picture.given = true;
      drawer.show({ width: picture.width, height: picture.height, pixels: picture.pixels }, false);
    },
    // The show holds still: #screen shows the picture on screen.
    hold: drawScreen,
  };
}
