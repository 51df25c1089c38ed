// How fast the page moves in the show, in Chromium, Firefox and WebKit: a link to 100 s from
// loading the page to ready to play, and, playing at about 100 s, a seek 5 s back and one 5 s on,
// from the key press to the show playing again at the new moment. Each is timed REPEAT times
// (default 3) and the fastest counts. A page without a player (an older build) gives only the
// link's row.
//
//   node bench/page_moves_bench.mjs [--page FOLDER] [--engines chromium,firefox,webkit]
//
// Goal: ?t=100 ready within 1 s in Chromium.
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';

import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';

const { values: options } = parseArgs({
  options: {
    page: { type: 'string', default: 'build/web-page' },
    engines: { type: 'string', default: 'chromium,firefox,webkit' },
  },
});
const repeat = Number(process.env.REPEAT || 3);
const stateIs = (states) => page => page.waitFor((wanted) => wanted.includes(document.documentElement.dataset.state), states, { timeout: 120000 });

async function timeLink(browser, url) {
  let best = Infinity;
  for (let i = 0; i < repeat; ++i) {
    const page = await browser.newPage({ width: 1024, height: 700 });
    const start = Date.now();
    await page.goto(`${url}?t=100`);
    await stateIs(['ready', 'error'])(page);
    best = Math.min(best, Date.now() - start);
    await page.close();
  }
  return best;
}

async function timeSeeks(browser, url) {
  const page = await browser.newPage({ width: 1024, height: 700 });
  await page.goto(`${url}?t=100`);
  await stateIs(['ready'])(page);
  if (!(await page.evaluate(() => Boolean(document.getElementById('seek'))))) return null;
  await page.click('#stage');
  await stateIs(['playing'])(page);
  const best = { back: Infinity, on: Infinity };
  for (let i = 0; i < repeat; ++i) {
    for (const [name, key, by] of [['back', 'ArrowLeft', -5], ['on', 'ArrowRight', 5]]) {
      await page.waitFor(() => Number(document.documentElement.dataset.heard) > 0, null);
      const before = Number(await page.evaluate(() => document.documentElement.dataset.time));
      const start = Date.now();
      await page.press(key);
      await page.waitFor(([t, d]) => document.documentElement.dataset.state === 'playing' &&
                         Math.abs(Number(document.documentElement.dataset.time) - (t + d)) < 1, [before, by], { timeout: 60000 });
      best[name] = Math.min(best[name], Date.now() - start);
    }
  }
  await page.close();
  return best;
}

const server = await serveFolder(resolve(options.page));
const lines = ['| engine | ?t=100 to ready | seek 5 s back | seek 5 s on |', '|---|---|---|---|'];
let met = true;
try {
  for (const engine of options.engines.split(',')) {
    const browser = await launchBrowser(engine, { autoplay: true });
    try {
      const link = await timeLink(browser, server.url);
      const seeks = await timeSeeks(browser, server.url);
      if (engine === 'chromium') met &&= link <= 1000;
      lines.push(`| ${engine} | ${link} ms | ${seeks ? `${seeks.back} ms` : 'no player'} | ${seeks ? `${seeks.on} ms` : 'no player'} |`);
      console.error(lines.at(-1));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
console.log(lines.join('\n'));
console.log(met ? 'goal met' : 'goal missed');
process.exitCode = met ? 0 : 1;
