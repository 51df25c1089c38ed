// Draws the view: the picture scaled sharp to the view's size, by WebGL where there is WebGL
// and with the 2-D canvas otherwise. It runs in the view's worker (view_worker.js) on the view's
// canvas handed over as an OffscreenCanvas, so that neither the scaling nor the browser's copying
// of the finished picture costs the page's main thread; where a canvas cannot be handed over, or
// a worker has no WebGL where the page has (WebKit), it runs on the main thread with the canvas
// itself. The pictures come from the engine's worker through a port of their own, by frame
// number (view_pictures.js); the page says which frame is on screen (`show`), and, when the show
// holds still, asks for that picture's indices and palette for #screen (`onScreen`).
import { canvasView } from './canvas_view.js';
import { ViewPictures } from './view_pictures.js';
import { webglView } from './webgl_view.js';

// The view on one canvas.
class ViewHost {
  // `webgl`: false once WebGL has been lost on this page; `onKind(kind)` when the way of
  // drawing is known, `onLost()` when the WebGL context is lost (the canvas is of no more use).
  constructor(canvas, { webgl, onKind, onLost }) {
    this.canvas = canvas;
    this.view = null;
    if (webgl) {
      try {
        this.view = webglView(canvas, onLost);
      } catch {
        this.view = null; // a shader the platform refuses: the 2-D canvas does it
      }
    }
    this.view ??= canvasView(canvas);
    onKind(this.view.kind);
  }

  resize(width, height) {
    if (this.canvas.width === width && this.canvas.height === height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.view.draw();
  }

  // A picture { width, height, pixels }, uploaded and drawn.
  show(picture) {
    this.view.upload(picture);
    this.view.draw();
  }
}

export class View {
  // `release(pixels)`: a picture's buffer back to the engine; `onKind`, `onLost`: as ViewHost's;
  // `onScreen(picture)`: the picture on screen, asked for while the show holds still (valid
  // during the call only); `refresh(draw)`: calls `draw` at the next display refresh.
  constructor({ release, onKind, onLost, onScreen, refresh }) {
    this.pictures = new ViewPictures(release);
    this.hooks = { onKind, onLost };
    this.onScreen = onScreen;
    this.refresh = refresh;
    this.host = null;
    this.width = 0;
    this.height = 0;
    this.screenAsked = false;
    this.due = false;
  }

  // The canvas to draw on (a fresh one after the WebGL context is lost): the picture drawn last
  // is drawn on it again.
  start(canvas, webgl) {
    this.host = new ViewHost(canvas, { webgl, ...this.hooks });
    this.host.resize(this.width, this.height);
    if (this.pictures.drawn) this.host.show(this.pictures.drawn);
  }

  resize(width, height) {
    this.width = width;
    this.height = height;
    this.host?.resize(width, height);
  }

  // A picture from the engine: { run, number, width, height, pixels }.
  add(picture) {
    if (this.pictures.add(picture)) this.wanted(picture);
  }

  // Frame `number`'s picture of run `run` is the one on screen; `still`: the show holds still,
  // and #screen wants it.
  show(run, number, still) {
    this.screenAsked = still;
    const picture = this.pictures.want(run, number);
    if (picture) this.wanted(picture);
  }

  wanted(picture) {
    if (this.screenAsked) {
      this.screenAsked = false;
      this.onScreen(picture);
    }
    if (picture === this.pictures.drawn || this.due) return;
    this.due = true;
    this.refresh(() => this.draw());
  }

  // At most one picture a display refresh: those that came faster are passed over.
  draw() {
    this.due = false;
    const picture = this.pictures.current();
    if (!picture || picture === this.pictures.drawn || !this.host) return;
    this.host.show(picture);
    this.pictures.drew(picture);
  }
}
