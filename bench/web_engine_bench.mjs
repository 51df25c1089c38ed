// The page's engine in node: the show through the web page's host, suspended at every retrace
// edge and resumed at once from JavaScript (Asyncify's unwinding and rewinding included), with
// every frame scanned out as the page needs it, for FRAMES frames. Prints the seconds it took.
//   node --no-experimental-fetch bench/web_engine_bench.mjs ENGINE_CHECKS_JS [FRAMES]
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const [enginePath, framesText = '8062'] = process.argv.slice(2);
const frames = Number(framesText);
// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});

const noKeys = engine._malloc(1);
engine.HEAPU8[noKeys] = 0;
if (engine._gm_web_new_show(noKeys, 0) !== 0) throw new Error('cannot start a show');
const start = performance.now();
let suspensions = 0;
for (let edge = 0; edge < frames; ++edge) {
  engine._gm_web_run_until(engine._gm_web_now() + 1);
  const resume = engine.gmResume;
  engine.gmResume = null;
  if (resume) resume();
  else engine._gm_web_run();
  engine._gm_web_audio_taken();
  suspensions += 1;
}
const seconds = (performance.now() - start) / 1000;
console.log(`frames ${suspensions} seconds ${seconds.toFixed(3)}`);
