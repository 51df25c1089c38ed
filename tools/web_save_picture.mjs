// Takes the picture of the save panel for the README: the page playing in headless Chromium from
// 50 s on, its save panel open and saving a video of the whole run, a third of it made.
//   node tools/web_save_picture.mjs [OUT.png]      (default docs/save-panel.png)
// Needs the page built (bash tools/setup.sh web, or cmake --build --preset web) and the npm
// packages (npm ci). The save is cancelled once the picture is taken.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { paths, waitForState } from '../tests/web/browser.mjs';
import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';

const [out = 'docs/save-panel.png'] = process.argv.slice(2);
const downloads = mkdtempSync(join(tmpdir(), 'gm-save-picture-'));
const server = await serveFolder(paths.page);
const browser = await launchBrowser('chromium', { autoplay: true, downloads });
try {
  const page = await browser.newPage({ width: 1280, height: 800 });
  await page.goto(new URL('?t=50', server.url).href);
  await waitForState(page, ['ready'], 60000);
  await page.click('#stage');
  await waitForState(page, ['playing']);
  await page.click('#save');
  await page.waitFor(() => /^Makes/.test(document.getElementById('save-note').textContent), null, { timeout: 30000 });
  await page.click('#save-start');
  await page.waitFor(() => {
    const bar = document.getElementById('save-progress');
    return !bar.hidden && bar.value / bar.max >= 0.33;
  }, null, { timeout: 120000, polling: 20 });
  const status = await page.evaluate(() => document.getElementById('save-status').textContent);
  await page.screenshot(out);
  await page.click('#save-cancel');
  console.log(`${out}: the save panel saving a video, ${status}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(downloads, { recursive: true, force: true });
}
