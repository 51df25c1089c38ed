// The view's worker: draws the page's view (view_host.js) on the canvas the page hands over.
// It draws at most once per display refresh: pictures that come faster (a busy machine) are
// passed over, their buffers sent back unused.
// Messages (protocol.js) from the page: start (the canvas, whether WebGL may be used, the port
// to the engine that picture buffers go back through), size, picture. To the page: kind, lost.
import { post, receiver } from './protocol.js';
import { ViewHost } from './view_host.js';

let host = null;
let engine = null;
let pending = null; // the picture to draw next, with whether its buffer is ours to keep
const release = (pixels) => post(engine, 'release', { pixels }, [pixels]);
const nextRefresh = self.requestAnimationFrame ? (draw) => self.requestAnimationFrame(draw) : (draw) => setTimeout(draw, 0);

function draw() {
  const { picture, keep } = pending;
  pending = null;
  host.show(picture, keep);
}

self.onmessage = receiver('view', {
  start: (data) => {
    engine = data.engine;
    host = new ViewHost(data.canvas, {
      webgl: data.webgl,
      onKind: (kind) => post(self, 'kind', { kind }),
      onLost: () => post(self, 'lost'),
      release,
    });
    host.resize(data.width, data.height);
  },
  size: (data) => host.resize(data.width, data.height),
  picture: (data) => {
    if (pending) {
      if (!pending.keep) release(pending.picture.pixels);
    } else {
      nextRefresh(draw);
    }
    pending = { picture: data.picture, keep: data.keep };
  },
});
