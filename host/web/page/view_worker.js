// The view's worker: draws the page's view (view_host.js) on the canvas the page hands over.
// It draws at most once per display refresh: pictures that come faster (a busy machine) are
// passed over, their buffers sent back unused.
// Messages (protocol.js) from the page: start (the canvas, whether WebGL may be used, the port
// to the engine that picture buffers go back through), size, picture. To the page: kind, lost.
// A view worker of its own draws the music view (music.js): musicStart hands it #music and the
// port the engine sends the view's pictures by (musicPicture), their buffers going back by it.
import { MusicCanvas } from './music_canvas.js';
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

let music = null; // { drawer, engine, pending }
function drawMusic() {
  const picture = music.pending;
  music.pending = null;
  music.drawer.show(picture);
  post(music.engine, 'release', { pixels: picture.pixels }, [picture.pixels]);
}
function onMusicPicture(picture) {
  if (music.pending) post(music.engine, 'release', { pixels: music.pending.pixels }, [music.pending.pixels]);
  else nextRefresh(drawMusic);
  music.pending = picture;
}

self.onmessage = receiver('view', {
  musicStart: (data) => {
    music = { drawer: new MusicCanvas(data.canvas), engine: data.engine, pending: null };
    data.engine.onmessage = receiver('view', { musicPicture: onMusicPicture });
  },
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
