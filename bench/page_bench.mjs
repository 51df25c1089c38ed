// The web page playing for real: 30 s of the show from its start in each row, then a table of
// frames per second (the frame number's advance over wall time), sound underruns (since the
// sound started), the main thread's busy share (Chromium's Performance.getMetrics: TaskDuration
// over Timestamp), the largest sound lead seen (data-latency, read every 100 ms), the bytes of
// pictures the engine posts to the page a second (data-picture-bytes) and, in Chromium, how far
// the main thread's JavaScript heap swings while it plays (Runtime.getHeapUsage, every 100 ms).
//
// Rows: Chromium at CPU throttling 1x, 4x and 6x in three viewports (a phone, 390x844 at device
// pixel ratio 3; a desktop window, 1280x960; a HiDPI laptop in fullscreen, 1920x1080 at ratio
// 2), again at 4x with the whole browser pinned to one core (throttling slows only the main
// thread; pinned, every thread is short of time), and Firefox and WebKit at 1x.
// Goals: 0 underruns in every row; 70.09 frames/s +-2 % at 1x and 4x; main thread at most 25 %
// busy at 1280x960, 1x; the heap swinging at most 8 MB there.
//
//   node bench/page_bench.mjs [--page FOLDER] [--seconds N] [--only TEXT] [--music]
//
// --page: the built page (default build/web-page); --only: run the rows whose label contains
// TEXT; --music: with the music view shown (its button pressed once the show plays). Needs
// chromium, firefox-esr, WebKitWebDriver, pulseaudio and Xvfb (bash tools/setup.sh test installs
// them). Exit status 0 when every goal is met, 1 otherwise. BENCH_SHORT=1: one row in each engine
// (1x, 1280x960), 2 s each by default, the goals not judged (a row that fails still fails).
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';
import { goalsStatus, short } from './bench_mode.mjs';

const VGA_HZ = 125875 / 1796;
const { values: options } = parseArgs({
  options: {
    page: { type: 'string', default: 'build/web-page' },
    seconds: { type: 'string', default: short ? '2' : '30' },
    only: { type: 'string', default: '' },
    music: { type: 'boolean', default: false },
  },
});
const seconds = Number(options.seconds);

const phone = { name: '390x844@3', width: 390, height: 844, deviceScaleFactor: 3 };
const desktop = { name: '1280x960', width: 1280, height: 960, deviceScaleFactor: 1 };
const hidpi = { name: '1920x1080@2', width: 1920, height: 1080, deviceScaleFactor: 2 };
const rows = [];
if (!short) {
  for (const throttle of [1, 4, 6]) {
    for (const view of [phone, desktop, hidpi]) rows.push({ engine: 'chromium', throttle, view });
  }
  for (const view of [phone, desktop, hidpi]) rows.push({ engine: 'chromium', throttle: 4, view, pinned: true });
} else {
  rows.push({ engine: 'chromium', throttle: 1, view: desktop });
}
rows.push({ engine: 'firefox', throttle: 1, view: desktop });
rows.push({ engine: 'webkit', throttle: 1, view: desktop });
for (const row of rows) row.label = `${row.engine} ${row.throttle}x${row.pinned ? ' one core' : ''} ${row.view.name}`;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A chromium that runs on one core only: taskset in front of the real program.
function pinnedChromium(folder) {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const wrapper = join(folder, 'chromium-one-core');
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c 1 ${chromium} "$@"\n`);
  chmodSync(wrapper, 0o755);
  return wrapper;
}

async function runRow(row, url, folder) {
  const browser = await launchBrowser(row.engine, {
    autoplay: true,
    ...(row.pinned ? { executablePath: pinnedChromium(folder) } : {}),
  });
  try {
    const page = await browser.newPage(row.view);
    let cdp = null;
    if (row.engine === 'chromium') {
      cdp = await page.raw.createCDPSession();
      await cdp.send('Performance.enable');
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: row.throttle });
    }
    await page.goto(url);
    await page.waitFor(() => ['ready', 'error'].includes(document.documentElement.dataset.state), null, { timeout: 120000 });
    await page.click('#stage');
    await page.waitFor(() => ['playing', 'error'].includes(document.documentElement.dataset.state), null, { timeout: 30000 });
    if (options.music) await page.click('#music-button');
    const read = () => page.evaluate(() => ({ ...document.documentElement.dataset, at: performance.now() }));
    // The rate is measured from half a second into the sound, once it plays.
    const shownFirst = Number((await read()).frame);
    await page.waitFor((n) => Number(document.documentElement.dataset.frame) >= n, shownFirst + 35, { timeout: 30000 });
    const metric = async () => {
      if (!cdp) return null;
      const { metrics } = await cdp.send('Performance.getMetrics');
      const value = (name) => metrics.find((m) => m.name === name).value;
      return { busy: value('TaskDuration'), at: value('Timestamp') };
    };
    const heap = async () => (cdp ? (await cdp.send('Runtime.getHeapUsage')).usedSize : null);
    const first = await read();
    const firstMetric = await metric();
    let latest = first;
    let mostLatency = Number(first.latency || 0);
    let heapLow = Infinity;
    let heapHigh = -Infinity;
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      await sleep(100);
      latest = await read();
      mostLatency = Math.max(mostLatency, Number(latest.latency || 0));
      const used = await heap();
      if (used !== null) {
        heapLow = Math.min(heapLow, used);
        heapHigh = Math.max(heapHigh, used);
      }
    }
    const lastMetric = await metric();
    if (latest.state === 'error') throw new Error(`page error: ${await page.evaluate(() => document.getElementById('error').textContent)}`);
    return {
      fps: ((Number(latest.frame) - Number(first.frame)) * 1000) / (latest.at - first.at),
      underruns: Number(latest.underruns),
      busy: firstMetric ? (lastMetric.busy - firstMetric.busy) / (lastMetric.at - firstMetric.at) : null,
      lead: mostLatency,
      pictureBytes: ((Number(latest.pictureBytes) - Number(first.pictureBytes)) * 1000) / (latest.at - first.at),
      heapSwing: cdp ? heapHigh - heapLow : null,
    };
  } finally {
    await browser.close();
  }
}

const server = await serveFolder(resolve(options.page));
const folder = mkdtempSync(join(tmpdir(), 'gm-page-bench-'));
const results = [];
try {
  for (const row of rows.filter((r) => r.label.includes(options.only))) {
    try {
      results.push({ row, ...(await runRow(row, server.url, folder)) });
    } catch (error) {
      results.push({ row, error: error.message });
    }
    const r = results.at(-1);
    console.error(`${row.label}: ${r.error ?? `${r.fps.toFixed(2)} frames/s, ${r.underruns} underruns`}`);
  }
} finally {
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}

let met = true;
let failed = false;
const lines = ['| row | frames/s | underruns | main thread busy | largest lead | pictures posted | heap swing |',
               '|---|---|---|---|---|---|---|'];
for (const r of results) {
  if (r.error) {
    lines.push(`| ${r.row.label} | failed: ${r.error} | | | | | |`);
    failed = true;
    continue;
  }
  const rateGoal = r.row.throttle <= 4 ? Math.abs(r.fps / VGA_HZ - 1) <= 0.02 : true;
  const mainRow = r.row.engine === 'chromium' && r.row.throttle === 1 && r.row.view === desktop && !r.row.pinned;
  const busyGoal = mainRow ? r.busy <= 0.25 : true;
  const heapGoal = mainRow ? r.heapSwing <= 8 * 1024 * 1024 : true;
  met &&= rateGoal && busyGoal && heapGoal && r.underruns === 0;
  const busy = r.busy === null ? 'n/a' : `${(r.busy * 100).toFixed(1)} %`;
  const swing = r.heapSwing === null ? 'n/a' : `${(r.heapSwing / 1048576).toFixed(1)} MB`;
  lines.push(`| ${r.row.label} | ${r.fps.toFixed(2)}${rateGoal ? '' : ' (goal missed)'} | ${r.underruns} | ${busy}${busyGoal ? '' : ' (goal missed)'} | ${r.lead} ms | ${(r.pictureBytes / 1048576).toFixed(2)} MB/s | ${swing}${heapGoal ? '' : ' (goal missed)'} |`);
}
console.log(lines.join('\n'));
console.log(failed ? 'some row failed' : met ? 'every goal met' : 'some goal missed');
process.exitCode = failed ? 1 : goalsStatus(met);
