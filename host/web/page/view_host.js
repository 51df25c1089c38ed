// Draws the view: the picture scaled sharp to the view's size, by WebGL where there is WebGL
// and with the 2-D canvas otherwise. It runs in the view's worker on the view's canvas handed
// over as an OffscreenCanvas, so that neither the scaling nor the browser's copying of the
// finished picture costs the page's main thread; where a canvas cannot be handed over, it runs
// on the main thread with the canvas itself. Each picture's buffer goes back to the engine
// (`release`) once the next picture is drawn: a browser may read the pixels of an upload only
// when it sends its drawing on to the display (WebKit does), so they stay untouched until then.
import { canvasView } from './canvas_view.js';
import { webglView } from './webgl_view.js';

export class ViewHost {
  // `webgl`: false once WebGL has been lost on this page; `onKind(kind)` when the way of
  // drawing is known, `onLost()` when the WebGL context is lost (the canvas is of no more use).
  constructor(canvas, { webgl, onKind, onLost, release }) {
    this.canvas = canvas;
    this.release = release;
    this.view = null;
    this.held = null; // the buffer of the picture drawn last, when it is the engine's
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

  // A picture { width, height, pixels }; `keep`: its buffer is not the engine's (no release).
  show(picture, keep = false) {
    this.view.upload(picture);
    this.view.draw();
    if (this.held) this.release(this.held);
    this.held = keep ? null : picture.pixels;
  }
}
