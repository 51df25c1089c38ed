// Every message the page's threads send each other, by kind: its fields, which thread sends it
// and which receives it. The threads: the page's main thread (page), the engine's worker
// (engine), the view's worker (view) and the sound output's worklet (worklet). Every sender goes
// through post() and every receiver through receiver(), which refuse a kind this table does not
// name or one sent to the wrong thread; the page's tests check that no file posts in any other way.
// The sample and picture streams travel as transferred buffers (the `transfer` of post()).
export const PROTOCOL = {
  // page -> engine
  session: { from: ['page'], to: 'engine', fields: ['show', 't', 'keys', 'paused'] }, // a session from the link
  move: { from: ['page'], to: 'engine', fields: ['show', 'move', 'value', 'shown'] }, // a player's move; shown: {run, number, time} on screen
  play: { from: ['page'], to: 'engine', fields: ['show', 'run', 'output'] }, // the worklet's port for a run's sound
  key: { from: ['page'], to: 'engine', fields: ['show', 'name', 'pressed', 'repeat'] }, // a key for the show (repeat: the keyboard's own)
  leave: { from: ['page'], to: 'engine', fields: ['show'] }, // the viewer ends the show
  link: { from: ['page'], to: 'engine', fields: ['show', 'shown', 'purpose'] }, // a link to the frame on screen (purpose: 'save', for the save panel)
  volume: { from: ['page'], to: 'engine', fields: ['action', 'percent', 'muted'] }, // mute, louder, quieter, set, restore
  heardEnd: { from: ['page'], to: 'engine', fields: ['show', 'run'] }, // a run's sound heard to its end
  pictures: { from: ['page'], to: 'engine', fields: ['port'] }, // the port to the view: pictures go by it, their buffers come back
  release: { from: ['page', 'view'], to: 'engine', fields: ['pixels'] }, // a picture's buffer, to be used again (from the view, on its thread or the page's)
  musicPort: { from: ['page'], to: 'engine', fields: ['port'] }, // the port the music view's pictures go by
  music: { from: ['page'], to: 'engine', fields: ['show', 'run', 'heard', 'width', 'height', 'kind'] }, // the music view of the sample heard, asked for (kind 0 whole, 1 the scopes alone)

  // engine -> page
  progress: { from: ['engine'], to: 'page', fields: ['share'] }, // how much of the engine's files has arrived, 0 to 1
  loaded: { from: ['engine'], to: 'page', fields: ['musician', 'constants'] },
  table: { from: ['engine'], to: 'page', fields: ['status', 'why'] }, // the chip snapshots: used, refused or missing
  state: { from: ['engine'], to: 'page', fields: ['show', 'run', 'state', 'holds', 'target'] }, // the player's state (its index in constants.states)
  seeking: { from: ['engine'], to: 'page', fields: ['show', 'target', 'share'] }, // where a run computes to, and its share done
  ready: { from: ['engine'], to: 'page', fields: ['show', 'run', 'landedAt', 'heardFrom', 'skippedChipTo', 'trailBytes'] },
  frame: { from: ['engine'], to: 'page', fields: ['show', 'run', 'number', 'time', 'width', 'height'] }, // its size when its picture changed
  scenes: { from: ['engine'], to: 'page', fields: ['show', 'run', 'starts', 'length'] },
  lead: { from: ['engine'], to: 'page', fields: ['show', 'ms'] },
  ended: { from: ['engine'], to: 'page', fields: ['show', 'run', 'samples'] }, // a run computed to its end
  linked: { from: ['engine'], to: 'page', fields: ['show', 'seconds', 'keys', 'purpose'] },
  level: { from: ['engine'], to: 'page', fields: ['gain', 'percent', 'muted'] }, // the volume: the gain to play at
  error: { from: ['engine'], to: 'page', fields: ['show', 'message', 'engine'] },

  // page <-> view
  start: { from: ['page'], to: 'view', fields: ['canvas', 'webgl', 'engine', 'width', 'height'] }, // a canvas; the first, the engine's port
  size: { from: ['page'], to: 'view', fields: ['width', 'height'] },
  show: { from: ['page'], to: 'view', fields: ['run', 'number', 'still'] }, // the picture on screen, by its frame; still: #screen wants it
  screen: { from: ['view'], to: 'page', fields: ['run', 'number', 'width', 'height', 'pixels'] }, // a copy of it for #screen (transferred)
  kind: { from: ['view'], to: 'page', fields: ['kind'] }, // how the view is drawn: webgl or 2d
  lost: { from: ['view'], to: 'page', fields: [] }, // the view's WebGL context is lost
  musicStart: { from: ['page'], to: 'view', fields: ['canvas', 'engine'] }, // #music (transferred) and the engine's port
  picture: { from: ['engine'], to: 'view', fields: ['run', 'number', 'width', 'height', 'pixels'] }, // a frame's new picture (transferred)
  musicPicture: { from: ['engine'], to: 'view', fields: ['width', 'height', 'pixels'] }, // the music view, RGBA (transferred)

  // page <-> save
  videoFormats: { from: ['page'], to: 'save', fields: [] }, // which video this browser can make, asked
  videoPlans: { from: ['save'], to: 'page', fields: ['plans'] }, // by choice: the file it makes, or why none
  save: { from: ['page'], to: 'save', fields: ['what', 'keys', 'from', 'until', 'width', 'height', 'total'] },
  saving: { from: ['save'], to: 'page', fields: ['done', 'total', 'seconds'] }, // show seconds made, in wall seconds
  saved: { from: ['save'], to: 'page', fields: ['file', 'name', 'seconds'] }, // the file whole, a Blob
  saveFailed: { from: ['save'], to: 'page', fields: ['why'] },

  // page and engine <-> worklet
  output: { from: ['page'], to: 'worklet', fields: ['engine'] }, // the engine's port to it
  playing: { from: ['page'], to: 'worklet', fields: ['playing'] }, // pause or play on
  close: { from: ['page'], to: 'worklet', fields: [] }, // the page lets go of the run's sound
  samples: { from: ['engine'], to: 'worklet', fields: ['samples'] },
  startSound: { from: ['engine'], to: 'worklet', fields: [] }, // the lead is queued: play
  endSound: { from: ['engine'], to: 'worklet', fields: [] }, // no more samples come
  heard: { from: ['worklet'], to: 'page', fields: ['played', 'frame', 'underruns', 'queued', 'live', 'ended'] },
  played: { from: ['worklet'], to: 'engine', fields: ['played', 'frame', 'underruns', 'spent'] },
};

// The message of `kind` with `fields`; throws for a kind or a field the table does not name.
export function message(kind, fields = {}) {
  const spec = PROTOCOL[kind];
  if (!spec) throw new Error(`no message kind '${kind}' between the page's threads`);
  for (const name of Object.keys(fields)) {
    if (!spec.fields.includes(name)) throw new Error(`a '${kind}' message has no field '${name}'`);
  }
  return { type: kind, ...fields };
}

// Sends a message of `kind` to `target` (a worker, a port, or a worker's own scope).
export function post(target, kind, fields = {}, transfer = []) {
  target.postMessage(message(kind, fields), transfer);
}

// An onmessage handler for the thread `self`: each message goes to handlers[its kind]; one of a
// kind not sent to this thread is refused.
export function receiver(self, handlers) {
  for (const kind of Object.keys(handlers)) {
    if (PROTOCOL[kind]?.to !== self) throw new Error(`'${kind}' is not a message to the ${self}`);
  }
  return (event) => {
    const { type } = event.data;
    if (PROTOCOL[type]?.to !== self) throw new Error(`the ${self} got a message of kind '${type}'`);
    return handlers[type]?.(event.data);
  };
}
