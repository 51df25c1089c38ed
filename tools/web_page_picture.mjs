// Takes the picture of the web page for the README: the page playing in headless Chromium,
// started from a link to a moment of the wireframe torus.
//   node tools/web_page_picture.mjs [OUT.png] [SECONDS]     (default docs/web-page.png, 72.5)
// Needs the page built (bash tools/setup.sh web, or cmake --build --preset web) and the npm
// packages (npm ci).
import { launchChromium, paths, waitForState } from '../tests/web/browser.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';

const [out = 'docs/web-page.png', seconds = '72.5'] = process.argv.slice(2);
const server = await serveFolder(paths.page);
const browser = await launchChromium({ autoplay: true });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 632 });
  await page.goto(new URL(`?t=${seconds}`, server.url).href);
  await waitForState(page, ['ready'], 60000);
  await page.click('#stage');
  await waitForState(page, ['playing']);
  // A second of play, so that the status line shows the show going on.
  const first = Number(await page.evaluate(() => document.documentElement.dataset.frame));
  await page.waitForFunction((n) => Number(document.documentElement.dataset.frame) >= n, {}, first + 70);
  const status = await page.$eval('#status', (e) => e.textContent);
  await page.screenshot({ path: out });
  console.log(`${out}: the page playing at about ${status}`);
} finally {
  await browser.close();
  await server.close();
}
