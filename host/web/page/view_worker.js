// The view's worker: draws the page's view (view_host.js) on the canvas the page hands over, from
// the pictures the engine's worker sends it straight through a port of their own (the page's
// main thread never holds them). It draws at most once per display refresh: pictures that come
// faster are passed over, their buffers sent back unused.
// Messages (protocol.js) from the page: start (a canvas, whether WebGL may be used, its size; the
// first also the port to the engine, which the pictures come by and their buffers go back by),
// size, show (the frame on screen, and whether #screen wants its picture). To the page: kind,
// lost, screen (a copy of the picture on screen while the show holds still).
// A view worker of its own draws the music view (music.js): musicStart hands it #music and the
// port the engine sends the view's pictures by (musicPicture), their buffers going back by it.
import { MusicCanvas } from './music_canvas.js';
import { post, receiver } from './protocol.js';
import { View } from './view_host.js';

const nextRefresh = self.requestAnimationFrame ? (draw) => self.requestAnimationFrame(draw) : (draw) => setTimeout(draw, 0);

let engine = null;
const view = new View({
  release: (pixels) => post(engine, 'release', { pixels }, [pixels]),
  onKind: (kind) => post(self, 'kind', { kind }),
  onLost: () => post(self, 'lost'),
  onScreen: ({ run, number, width, height, pixels }) => {
    const copy = pixels.slice(0);
    post(self, 'screen', { run, number, width, height, pixels: copy }, [copy]);
  },
  refresh: nextRefresh,
});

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
    if (data.engine) {
      engine = data.engine;
      engine.onmessage = receiver('view', { picture: (picture) => view.add(picture) });
    }
    view.resize(data.width, data.height);
    view.start(data.canvas, data.webgl);
  },
  size: (data) => view.resize(data.width, data.height),
  show: (data) => view.show(data.run, data.number, data.still),
});
