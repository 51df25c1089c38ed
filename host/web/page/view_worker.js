// The view's worker: draws the page's view (view_host.js) on the canvas the page hands over.
// Messages from the page: start (the canvas, whether WebGL may be used, the port to the engine
// that picture buffers go back through), size, picture. To the page: kind, lost.
import { ViewHost } from './view_host.js';

let host = null;
let engine = null;

self.onmessage = ({ data }) => {
  if (data.type === 'start') {
    engine = data.engine;
    host = new ViewHost(data.canvas, {
      webgl: data.webgl,
      onKind: (kind) => self.postMessage({ type: 'kind', kind }),
      onLost: () => self.postMessage({ type: 'lost' }),
      release: (pixels) => engine.postMessage({ type: 'release', pixels }, [pixels]),
    });
    host.resize(data.width, data.height);
  } else if (data.type === 'size') {
    host.resize(data.width, data.height);
  } else if (data.type === 'picture') {
    host.show(data.picture, data.keep);
  }
};
