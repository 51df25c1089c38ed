// How fast the page moves in the show, in Chromium, Firefox and WebKit: a link to 100 s from
// loading the page to ready to play; playing at about 100 s, a seek 5 s back and one 5 s on; and,
// playing at 13 s, a jump to 52 s (the bar) and from there to 20 s, a moment the runs before have
// not computed. A move is timed from the key press to its frame on screen and to the show playing
// again there. Each is timed REPEAT times (default 3) and the fastest counts.
//
//   node bench/page_moves_bench.mjs [--page FOLDER] [--engines chromium,firefox,webkit]
//
// Goals: ?t=100 ready within 0.5 s in every engine; a move's frame within 0.1 s and the show
// playing within 0.25 s in Chromium. BENCH_SHORT=1: each timed once (REPEAT still chooses), the
// goals not judged.
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';
import { goalsStatus, short } from './bench_mode.mjs';

const { values: options } = parseArgs({
  options: {
    page: { type: 'string', default: 'build/web-page' },
    engines: { type: 'string', default: 'chromium,firefox,webkit' },
  },
});
const repeat = Number(process.env.REPEAT || (short ? 1 : 3));
const stateIs = (states) => page => page.waitFor((wanted) => wanted.includes(document.documentElement.dataset.state), states, { timeout: 120000 });

// The page marks each state it enters on its performance timeline: the link's time to ready
// is read there, from the page's navigation on, so the driver's own delays do not count.
async function timeLink(browser, url) {
  let best = Infinity;
  for (let i = 0; i < repeat; ++i) {
    const page = await browser.newPage({ width: 1024, height: 700 });
    await page.goto(`${url}?t=100`);
    await stateIs(['ready', 'error'])(page);
    const ready = await page.evaluate(() => performance.getEntriesByName('state-ready')[0]?.startTime ?? Infinity);
    best = Math.min(best, Math.round(ready));
    await page.close();
  }
  return best;
}

// Times one move inside the page, from the key's event (or the bar's change) to the first
// change of the page that shows the frame within a frame of `to` seconds, and to the one that
// shows the show playing there, so that the driver's polling does not count. `act` is a key's
// name or a moment for the seek bar.
async function timeMove(page, act, to) {
  await page.evaluate((target) => {
    const root = document.documentElement;
    const move = { start: null, frame: null, playing: null };
    window.gmMove = move;
    document.addEventListener('keydown', () => { move.start ??= performance.now(); }, { capture: true, once: true });
    const seen = () => {
      if (move.start === null) return;
      const d = root.dataset;
      if (move.frame === null && Math.abs(Number(d.time) - target) < 0.02) move.frame = performance.now();
      if (move.frame !== null && move.playing === null && d.state === 'playing' && Math.abs(Number(d.heard) - target) < 0.3) {
        move.playing = performance.now();
        observer.disconnect();
      }
    };
    const observer = new MutationObserver(seen);
    observer.observe(root, { attributes: true });
  }, to);
  if (typeof act === 'string') {
    await page.press(act);
  } else {
    await page.evaluate((t) => {
      const bar = document.getElementById('seek');
      window.gmMove.start = performance.now();
      bar.value = String(t);
      bar.dispatchEvent(new Event('change'));
    }, act);
  }
  await page.waitFor(() => window.gmMove.playing !== null, null, { timeout: 60000 });
  const move = await page.evaluate(() => window.gmMove);
  return { frame: Math.round(move.frame - move.start), playing: Math.round(move.playing - move.start) };
}

const faster = (a, b) => ({ frame: Math.min(a.frame, b.frame), playing: Math.min(a.playing, b.playing) });
const none = { frame: Infinity, playing: Infinity };

async function timeSeeks(browser, url) {
  const best = { back: none, on: none, jump: none, uncomputed: none };
  for (let i = 0; i < repeat; ++i) {
    const page = await browser.newPage({ width: 1024, height: 700 });
    await page.goto(`${url}?t=100`);
    await stateIs(['ready'])(page);
    await page.click('#stage');
    await stateIs(['playing'])(page);
    for (const [name, key, by] of [['back', 'ArrowLeft', -5], ['on', 'ArrowRight', 5]]) {
      await page.waitFor(() => Number(document.documentElement.dataset.heard) > 0, null);
      const before = Number(await page.evaluate(() => document.documentElement.dataset.time));
      best[name] = faster(best[name], await timeMove(page, key, before + by));
    }
    await page.close();
    // From 13 s to 52 s by the bar, then to 20 s, which no run has passed with its chip.
    const far = await browser.newPage({ width: 1024, height: 700 });
    await far.goto(`${url}?t=13`);
    await stateIs(['ready'])(far);
    await far.click('#stage');
    await stateIs(['playing'])(far);
    best.jump = faster(best.jump, await timeMove(far, 52, 52));
    best.uncomputed = faster(best.uncomputed, await timeMove(far, 20, 20));
    await far.close();
  }
  return best;
}

const server = await serveFolder(resolve(options.page));
const lines = ['| engine | ?t=100 to ready | 5 s back: frame, playing | 5 s on | 13 s to 52 s | then 20 s |',
               '|---|---|---|---|---|---|'];
const times = (t) => `${t.frame} ms, ${t.playing} ms`;
let met = true;
try {
  for (const engine of options.engines.split(',')) {
    const browser = await launchBrowser(engine, { autoplay: true });
    try {
      const link = await timeLink(browser, server.url);
      const seeks = await timeSeeks(browser, server.url);
      met &&= link <= 500;
      if (engine === 'chromium') {
        for (const move of Object.values(seeks)) met &&= move.frame <= 100 && move.playing <= 250;
      }
      lines.push(`| ${engine} | ${link} ms | ${times(seeks.back)} | ${times(seeks.on)} | ${times(seeks.jump)} | ${times(seeks.uncomputed)} |`);
      console.error(lines.at(-1));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
console.log(lines.join('\n'));
console.log(met ? 'every goal met' : 'some goal missed');
process.exitCode = goalsStatus(met);
