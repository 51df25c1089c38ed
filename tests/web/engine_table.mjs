// Hands the page's engine (built for node) a chip snapshot table as the page's worker does, and
// prints as JSON what the engine made of it: gm_web_use_table's answer (0 used, 1 refused,
// 2 missing), gm_web_table_why, and the show time a link to 100 s leaves the FM chip out to (-1
// when it computes the chip in full). Without TABLE, the engine is handed no bytes.
//   node --no-experimental-fetch tests/web/engine_table.mjs ENGINE_CHECKS_JS [TABLE]
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { readConstants } from '../../host/web/page/engine_session.js';
import { textIn, textOut } from '../../host/web/page/engine_text.js';
import { readTable } from './browser.mjs';

const [enginePath, tablePath] = process.argv.slice(2);
// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});

const bytes = tablePath ? readTable(tablePath) : Buffer.alloc(0);
engine.HEAPU8.set(bytes, engine._gm_web_table_buffer(bytes.length));
const used = engine._gm_web_use_table();
const why = textOut(engine, engine._gm_web_table_why());

if (engine._gm_web_new_session(textIn(engine, '100', 1), textIn(engine, ''), 1) !== 0) throw new Error('cannot start a session');
engine._gm_web_begin_run();
const skipsTo = engine._gm_web_skips_chip_to();
const { crystalHz } = readConstants(engine);
console.log(JSON.stringify({ used, why, skipsTo: skipsTo < 0 ? -1 : skipsTo / crystalHz }));
