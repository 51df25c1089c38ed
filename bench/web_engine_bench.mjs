// The page's engine in node: the show through the web page's host as the page's worker drives it,
// suspended at every retrace edge and resumed at once from JavaScript (Asyncify's unwinding and
// rewinding included), every frame taken as the page takes it (a changed picture and its palette
// copied out) and every sample copied out, for FRAMES frames (default: the whole show's 8062).
// Prints the frames taken, the number of the last and the seconds it took.
//
//   node --no-experimental-fetch bench/web_engine_bench.mjs ENGINE_CHECKS_JS [FRAMES]
//
// BENCH_SHORT=1: FRAMES defaults to 210 (the show's first 3 s).
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { readConstants } from '../host/web/page/engine_session.js';
import { textOut } from '../host/web/page/engine_text.js';
import { short } from './bench_mode.mjs';

const [enginePath, framesText = short ? '210' : '8062'] = process.argv.slice(2);
if (!enginePath) throw new Error('usage: web_engine_bench.mjs ENGINE_CHECKS_JS [FRAMES]');
const frames = Number(framesText);
if (!(frames > 0)) throw new Error(`FRAMES must be a number above 0, not ${framesText}`);

// Every call of the page's engine (driver/web/web_engine.cpp) this bench makes, in the order the
// page's worker makes them (host/web/page/engine_worker.js).
function pageEngine(engine) {
  const text = (value) => {
    const bytes = new TextEncoder().encode(value);
    const at = engine._gm_web_text_in(bytes.length);
    engine.HEAPU8.set(bytes, at);
    return at;
  };
  const resume = () => {
    const wakeUp = engine.gmResume;
    engine.gmResume = null;
    if (wakeUp) wakeUp();
    else engine._gm_web_run();
  };
  let ended = false;
  engine.onShowEnded = () => { ended = true; };
  const { paletteBytes } = readConstants(engine);
  return {
    // A session from the show's start without keys, computed to its first frame, then played.
    start() {
      if (engine._gm_web_new_session(0, text(''), 0) !== 0) {
        throw new Error(`cannot start a session: ${textOut(engine, engine._gm_web_error())}`);
      }
      engine._gm_web_begin_run();
      engine.gmResume = null;
      // It lands on the show's first frame; a run that computes on past it started elsewhere.
      for (let edge = 0; !ended && engine._gm_web_landed_at() < 0; ++edge) {
        if (edge === 10) throw new Error('the session did not land on the show\'s first frame');
        engine._gm_web_run_until(engine._gm_web_now() + 1);
        resume();
      }
      engine._gm_web_move(text('play'), 0);
    },
    // Computes to the next retrace edge.
    step() {
      engine._gm_web_run_until(engine._gm_web_now() + 1);
      resume();
    },
    ended: () => ended,
    // Takes each frame computed: its number, and for a changed picture a copy of it.
    takeFrames(onFrame) {
      for (let number = engine._gm_web_take_frame(); number !== 0; number = engine._gm_web_take_frame()) {
        let picture = null;
        if (engine._gm_web_frame_changed() !== 0) {
          const bytes = engine._gm_web_frame_width() * engine._gm_web_frame_height();
          const pixels = engine._gm_web_frame_pixels();
          const palette = engine._gm_web_frame_palette();
          picture = { pixels: engine.HEAPU8.slice(pixels, pixels + bytes), palette: engine.HEAPU8.slice(palette, palette + paletteBytes) };
        }
        onFrame(number, picture);
      }
    },
    // Copies out the samples computed and hands the engine's buffer back.
    takeSamples() {
      const first = engine._gm_web_audio() >> 2;
      const samples = engine.HEAPF32.slice(first, first + engine._gm_web_audio_count());
      engine._gm_web_audio_taken();
      return samples.length;
    },
  };
}

// The engine's main reads the process's arguments: "page" leaves the engine to this script.
process.argv.splice(2, process.argv.length, 'page');
const engine = createRequire(import.meta.url)(resolve(enginePath));
await new Promise((ready) => {
  engine.onRuntimeInitialized = ready;
});

function measure() {
  const host = pageEngine(engine);
  const start = performance.now();
  host.start();
  let taken = 0;
  let last = 0;
  let pictureBytes = 0;
  let samples = 0;
  const take = (number, picture) => {
    taken += 1;
    last = number;
    if (picture) pictureBytes += picture.pixels.length;
  };
  host.takeFrames(take);
  samples += host.takeSamples();
  while (last < frames && !host.ended()) {
    host.step();
    host.takeFrames(take);
    samples += host.takeSamples();
  }
  const seconds = (performance.now() - start) / 1000;
  if (last !== frames || taken !== frames) throw new Error(`took ${taken} frames, the last ${last}; asked for ${frames}`);
  console.log(`frames ${taken} seconds ${seconds.toFixed(3)} samples ${samples} picture_bytes ${pictureBytes}`);
}

// The engine's loader takes over uncaught errors (and prints its own code with them).
try {
  measure();
} catch (error) {
  console.error(`web_engine_bench: ${error.message}`);
  process.exit(1);
}
