// The engine's worker: runs the show off the page's main thread, so that the sound never waits
// for the picture. It loads the engine (its code and the chip snapshot table, telling the page
// how much has arrived) and then hands every message of the page's to the session
// (engine_session.js), which holds what the worker does with them.
import { createEngineSession } from './engine_session.js';
import { textOut } from './engine_text.js';
import { post } from './protocol.js';

// How much of the engine's files (its wasm and the chip snapshot table, each half of the whole)
// has arrived, told to the page as their bytes come in, so that a slow load can show it: every
// fetch of this worker's is counted, the engine's loader's too.
const FETCHED_FILES = 2;
const PROGRESS_EVERY_MS = 100;
const arrived = []; // a fetch's share of its bytes in, 0 to 1
let progressAt = -Infinity;
function tellProgress(atOnce) {
  if (!atOnce && performance.now() - progressAt < PROGRESS_EVERY_MS) return;
  progressAt = performance.now();
  toPage('progress', { share: Math.min(1, arrived.reduce((sum, share) => sum + share, 0) / FETCHED_FILES) });
}
const plainFetch = self.fetch.bind(self);
self.fetch = async (...request) => {
  let response;
  try {
    response = await plainFetch(...request);
  } catch (error) {
    arrived.push(1); // nothing more comes of it
    tellProgress(true);
    throw error;
  }
  const index = arrived.push(0) - 1;
  if (!response.ok || !response.body) {
    arrived[index] = 1;
    tellProgress(true);
    return response;
  }
  // A host that does not say the length has the file counted when it is all in.
  const length = Number(response.headers.get('Content-Length')) || Infinity;
  let received = 0;
  const counted = response.body.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      received += chunk.byteLength;
      arrived[index] = Math.min(1, received / length);
      tellProgress(false);
      controller.enqueue(chunk);
    },
    flush() {
      arrived[index] = 1;
      tellProgress(true);
    },
  }));
  return new Response(counted, { status: response.status, statusText: response.statusText, headers: response.headers });
};

let engine = null;
let session = null; // the page's session in the engine (engine_session.js)
const toPage = (kind, fields, transfer) => post(self, kind, fields, transfer);

// The chip's snapshots along the show without keys, when they are this build's own; without them
// links and moves compute the chip in full.
// The table is stored gzip-compressed, so that it is small from any host; a host that sent it
// with its own compression has already been undone by the browser.
async function unpacked(response) {
  const bytes = await response.arrayBuffer();
  const head = new Uint8Array(bytes, 0, Math.min(2, bytes.byteLength));
  if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;
  try {
    return await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  } catch {
    return bytes; // not whole: the engine refuses it
  }
}
const tableBytes = fetch('fm_snapshots.bin').then((r) => (r.ok ? unpacked(r) : null)).catch(() => null);
// The engine's code is stored gzip-compressed too; fetched at once, beside its loader.
const engineCode = fetch('gravel-moon.wasm.gz').then((r) => {
  if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
  return unpacked(r);
});
engineCode.catch(() => {}); // told when the engine is made

async function readTable() {
  const bytes = await tableBytes;
  if (bytes) engine.HEAPU8.set(new Uint8Array(bytes), engine._gm_web_table_buffer(bytes.byteLength));
  const status = ['used', 'refused', 'missing'][engine._gm_web_use_table()];
  toPage('table', { status, why: textOut(engine, engine._gm_web_table_why()) });
}

// Messages are handled one after another, each to its end, in the order they came; those that
// come while the engine loads wait for it (a session waits for the snapshot table too).
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(async () => {
    if (session) await session.handle(event);
  });
};

queue = queue.then(async () => {
  let createGravelMoon;
  try {
    ({ default: createGravelMoon } = await import('./gravel-moon.mjs'));
  } catch (error) {
    toPage('error', { show: null, engine: 'gravel-moon.mjs', message: error.message });
    return;
  }
  try {
    engine = await createGravelMoon({ onShowEnded: () => session?.onShowEnded(), wasmBinary: await engineCode });
  } catch (error) {
    const why = String(error.message ?? error).replace(/\. Build with.*$/, '').replace(/^Aborted\((.*)\)$/, '$1');
    toPage('error', { show: null, engine: 'gravel-moon.wasm.gz', message: why });
    return;
  }
  await readTable();
  session = createEngineSession({ engine, toPage, processors: navigator.hardwareConcurrency || 1 });
  toPage('loaded', { musician: textOut(engine, engine._gm_web_musician()), constants: session.constants });
});
