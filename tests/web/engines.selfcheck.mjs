// Checks engines.mjs by hand in each engine on a tiny page: a click that starts an AudioContext,
// a key, a screenshot with a canvas in it, an uncaught error, and that nothing is left behind after.
//   node tests/web/engines.selfcheck.mjs [chromium|firefox|webkit ...] [--autoplay] [--keep]
// --keep leaves the page and the screenshots (ENGINE.png) in the folder it names at the end.
// Run it once with DISPLAY unset too, to see the private Xvfb start and stop.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readPng } from './browser.mjs';
import { ENGINES, launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><style>
  body { margin: 0; background: #fff; }
  canvas { position: absolute; left: 0; top: 0; width: 100px; height: 100px; }
  button { position: absolute; left: 200px; top: 200px; width: 120px; height: 40px; }
</style></head><body>
<canvas width="100" height="100"></canvas><button id="go">sound</button>
<script>
  const data = document.documentElement.dataset;
  data.keys = '';
  const canvas = document.querySelector('canvas').getContext('2d');
  canvas.fillStyle = '#f00';
  canvas.fillRect(0, 0, 100, 100);
  // A context made without a gesture: it only runs when the browser lets sound autoplay.
  const early = new AudioContext({ sampleRate: 49716 });
  data.early = early.state;
  early.onstatechange = () => { data.early = early.state; };
  document.getElementById('go').addEventListener('click', async (event) => {
    event.target.blur(); // so that Space does not press it again
    const context = new AudioContext({ sampleRate: 49716 });
    data.rate = context.sampleRate;
    data.state = context.state;
    context.onstatechange = () => { data.state = context.state; };
    setTimeout(() => { throw new Error('deliberate uncaught error'); });
    await context.resume();
    data.state = context.state;
  });
  addEventListener('keydown', (event) => {
    data.keys += 'down:' + event.code + ':' + JSON.stringify(event.key) + ' ';
  });
  addEventListener('keyup', (event) => { data.keys += 'up:' + event.code + ' '; });
</script></body></html>`;

// Everything this run starts inherits this variable, so that what other test runs on the machine
// have open is not taken for ours.
const MARK = `GM_ENGINES_SELFCHECK=${process.pid}`;
process.env.GM_ENGINES_SELFCHECK = String(process.pid);

// Live processes (zombies have no environment) started by this run, as "pid name".
function processes() {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name) && name !== String(process.pid))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(MARK)) continue;
      found.push(`${pid} ${readFileSync(`/proc/${pid}/comm`, 'utf8').trim()}`);
    } catch { /* gone meanwhile */ }
  }
  return found;
}
// What engines.mjs and its helpers make in the temporary folder (the other web tests use gm- too).
const tempDirs = () => readdirSync(tmpdir()).filter((name) => /^gm-(profile|pulse|webkit)-/.test(name));

async function timed(times, name, step) {
  const start = performance.now();
  const value = await step();
  times.push(`${name} ${Math.round(performance.now() - start)}`);
  return value;
}

async function check(engine, url, folder, autoplay) {
  const times = [];
  const seen = [];
  const browser = await timed(times, 'launch', () => launchBrowser(engine, { autoplay }));
  try {
    const page = await timed(times, 'newPage', () => browser.newPage({ width: 800, height: 600 }));
    await timed(times, 'goto', () => page.goto(url));
    const viewport = await page.evaluate(() => [innerWidth, innerHeight]);
    seen.push(`viewport ${viewport.join('×')}${page.display ? ` on X display ${page.display}` : ''}`);
    await timed(times, 'click→running', async () => {
      await page.click('#go');
      await page.waitFor((wanted) => document.documentElement.dataset.state === wanted, 'running',
        { timeout: 10000 });
    });
    const { rate, early } = await page.evaluate(() => ({ ...document.documentElement.dataset }));
    seen.push(`running at ${rate} Hz`, `no-gesture context ${early}`);
    await timed(times, 'Space', async () => {
      await page.press('Space');
      await page.waitFor(() => document.documentElement.dataset.keys.includes('up:Space'));
    });
    await page.keyDown('KeyF');
    await page.keyUp('KeyF');
    await page.press('ArrowLeft');
    seen.push(`keys ${(await page.waitFor(() => /up:ArrowLeft/.test(document.documentElement.dataset.keys) &&
      document.documentElement.dataset.keys)).trim()}`);
    const file = join(folder, `${engine}.png`);
    await timed(times, 'screenshot', () => page.screenshot(file));
    const png = readPng(file);
    const at = (x, y) => [...png.rgba.subarray((y * png.width + x) * 4, (y * png.width + x) * 4 + 3)].join(',');
    seen.push(`screenshot ${png.width}×${png.height} canvas ${at(50, 50)} page ${at(400, 400)}`);
    await page.evaluate(() => null); // reads WebKit's errors back
    seen.push(`problems ${JSON.stringify(page.problems)}`);
    await timed(times, 'page.close', () => page.close());
  } finally {
    await timed(times, 'close', () => browser.close());
  }
  return { seen, times };
}

const wanted = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const autoplay = process.argv.includes('--autoplay');
const folder = mkdtempSync(join(tmpdir(), 'engines-selfcheck-'));
writeFileSync(join(folder, 'index.html'), PAGE);
const server = await serveFolder(folder);
const dirsBefore = new Set(tempDirs());
let failed = 0;
console.log(`DISPLAY=${process.env.DISPLAY || '(unset)'} autoplay=${autoplay}`);
for (const engine of wanted.length ? wanted : ENGINES) {
  const missing = missingEngine(engine);
  if (missing) {
    console.log(`${engine}: skipped: ${missing}`);
    continue;
  }
  try {
    const { seen, times } = await check(engine, server.url, folder, autoplay);
    console.log(`${engine}: ${seen.join('; ')}\n  ms: ${times.join(', ')}`);
  } catch (error) {
    ++failed;
    console.log(`${engine}: FAILED: ${error.stack}`);
  }
  const left = processes();
  const dirs = tempDirs().filter((name) => !dirsBefore.has(name));
  if (left.length || dirs.length) {
    ++failed;
    console.log(`  left behind: ${[...left, ...dirs].join(', ')}`);
  } else {
    console.log('  left behind: nothing');
  }
}
await server.close();
if (process.argv.includes('--keep')) console.log(`screenshots in ${folder}`);
else rmSync(folder, { recursive: true, force: true });
process.exitCode = failed ? 1 : 0;
