// How fast the page's save panel makes each file of the whole show, in Chromium and Firefox,
// against the native program in the same run: the sound (WAV), the stems, the FM log (VGM), the
// video and the video with the music view. A save is timed by the saving worker, from its start to
// the file whole (the first save, a picture, loads the saving engine beforehand); the native
// program's by the wall clock of its headless run making the same file (--wav, --stems,
// --capture-fm, --record, --record --view music).
//
//   node bench/page_save_bench.mjs [--page FOLDER] [--engines chromium,firefox] [--program gravel-moon]
//
// Goals (Chromium): the sound, the stems and the FM log at least 20 x real time, the video at least
// 2 x and the video with the music view at least 1.5 x; Firefox is reported. BENCH_SHORT=1: the
// show's first 3 s, the goals not judged.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';
import { goalsStatus, short } from './bench_mode.mjs';

const { values: options } = parseArgs({
  options: {
    page: { type: 'string', default: 'build/web-page' },
    engines: { type: 'string', default: 'chromium,firefox' },
    program: { type: 'string', default: process.env.GM_BIN || 'build/release/gravel-moon' },
  },
});
const SHORT_SECONDS = 3;
// Each choice: its label, the native program's option for the same file, and its goal in
// Chromium (x real time).
const CHOICES = [
  { what: 'wav', label: 'sound (WAV)', native: (out) => ['--wav', `${out}.wav`], goal: 20 },
  { what: 'stems', label: 'stems (ZIP)', native: (out) => ['--stems', out], goal: 20 },
  { what: 'vgm', label: 'FM log (VGM)', native: (out) => ['--capture-fm', `${out}.vgm`], goal: 20 },
  { what: 'video', label: 'video', native: (out) => ['--record', `${out}.mp4`], goal: 2 },
  { what: 'music', label: 'video with the music view', native: (out) => ['--record', `${out}.mp4`, '--view', 'music'], goal: 1.5 },
];

const scratch = mkdtempSync(join(tmpdir(), 'gm-save-bench-'));
const program = resolve(options.program);

// The native program's wall time for the same file of the show (to `until`, or its own end).
function nativeSeconds(choice, until) {
  const out = join(scratch, `native-${choice.what}`);
  const start = process.hrtime.bigint();
  execFileSync(program, ['--headless', ...(until === null ? [] : ['--until', String(until)]), ...choice.native(out)],
               { stdio: ['ignore', 'ignore', 'ignore'] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  rmSync(out, { recursive: true, force: true });
  return seconds;
}

// The page's time for a save of `what` over 0 to `until`, as its worker tells it (data-saved-seconds).
async function pageSeconds(page, what, until) {
  await page.evaluate((w, u) => {
    const select = document.getElementById('save-what');
    select.value = w;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    document.getElementById('save-from').value = '0';
    document.getElementById('save-until').value = String(u);
    document.documentElement.dataset.saveState = 'bench';
  }, what, until);
  await page.click('#save-start');
  const ended = await page.waitFor(() => ['saved', 'failed', 'refused'].includes(document.documentElement.dataset.saveState) &&
    [document.documentElement.dataset.saveState, document.documentElement.dataset.savedSeconds,
     document.getElementById('save-why').textContent], null, { timeout: 900000, polling: 100 });
  if (ended[0] !== 'saved') throw new Error(`${what}: ${ended[2]}`);
  return Number(ended[1]);
}

const server = await serveFolder(resolve(options.page));
const lines = ['| engine | file | show | seconds | x real time | native | page / native |', '|---|---|---|---|---|---|---|'];
let met = true;
try {
  for (const engine of options.engines.split(',')) {
    const downloads = join(scratch, `downloads-${engine}`);
    const browser = await launchBrowser(engine, { autoplay: true, downloads });
    try {
      const page = await browser.newPage({ width: 1280, height: 800 });
      await page.goto(server.url);
      const length = Number(await page.waitFor(() => document.documentElement.dataset.length, null, { timeout: 120000 }));
      const until = short ? SHORT_SECONDS : length;
      await page.click('#save');
      await page.waitFor(() => !document.getElementById('save-note').textContent.startsWith('asking'), null, { timeout: 30000 });
      await pageSeconds(page, 'png', 1); // the saving engine loaded
      for (const choice of CHOICES) {
        const offered = await page.evaluate((w) => !document.querySelector(`#save-what option[value="${w}"]`).disabled, choice.what);
        if (!offered) {
          lines.push(`| ${engine} | ${choice.label} | - | not made here | - | - | - |`);
          continue;
        }
        const seconds = await pageSeconds(page, choice.what, until);
        rmSync(downloads, { recursive: true, force: true });
        const native = nativeSeconds(choice, short ? until : null);
        const speed = until / seconds;
        if (engine === 'chromium') met &&= speed >= choice.goal;
        lines.push(`| ${engine} | ${choice.label} | ${until.toFixed(1)} s | ${seconds.toFixed(2)} s | ${speed.toFixed(1)}x | ` +
                   `${native.toFixed(2)} s | ${(seconds / native).toFixed(2)} |`);
        console.error(lines.at(-1));
      }
      await page.close();
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(lines.join('\n'));
console.log(`goals (Chromium): ${CHOICES.map((c) => `${c.label} >= ${c.goal}x real time`).join(', ')}`);
console.log(met ? 'every goal met' : 'some goal missed');
process.exitCode = goalsStatus(met);
