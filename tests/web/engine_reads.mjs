// Hands the page's engine (built for node) links' start times and key lists as the page's worker
// does, and prints as JSON what it makes of each: the seconds of the start time (-1 when it is
// not one) and the key list's error ('' when the session is made).
//   node --no-experimental-fetch tests/web/engine_reads.mjs ENGINE_CHECKS_JS '[{"t": "5", "keys": ""}, ...]'
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { textIn, textOut } from '../../host/web/page/engine_text.js';

const [enginePath, links] = process.argv.slice(2);
// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});
engine._gm_web_use_table();

// The engine judges the link whole, as the page's worker hands it over; its start time is read
// back as the engine reads it on its own too.
const read = JSON.parse(links).map(({ t, keys }) => {
  const seconds = t === null ? 0 : engine._gm_web_read_seconds(textIn(engine, t));
  const made = engine._gm_web_new_session(t === null ? 0 : textIn(engine, t, 1), textIn(engine, keys), 1) === 0;
  return { seconds, error: made ? '' : textOut(engine, engine._gm_web_error()) };
});
console.log(JSON.stringify(read));
