// Takes the picture of the web page for the README: the page playing in a browser engine
// (headless Chromium unless another is named; WebKit's is an X screenshot, since its own
// screenshots show canvases black), started from a link to a moment of the wireframe torus.
//   node tools/web_page_picture.mjs [OUT.png] [SECONDS] [chromium|firefox|webkit]
// (default docs/web-page.png, 72.5, chromium)
// Needs the page built (bash tools/setup.sh web, or cmake --build --preset web) and the npm
// packages (npm ci).
import { paths, waitForState } from '../tests/web/browser.mjs';
import { launchBrowser } from '../tests/web/engines.mjs';
import { serveFolder } from '../tests/web/static_server.mjs';

const [out = 'docs/web-page.png', seconds = '72.5', engine = 'chromium'] = process.argv.slice(2);
const server = await serveFolder(paths.page);
const browser = await launchBrowser(engine, { autoplay: true });
try {
  const page = await browser.newPage({ width: 800, height: 632 });
  await page.goto(new URL(`?t=${seconds}`, server.url).href);
  await waitForState(page, ['ready'], 60000);
  await page.click('#stage');
  await waitForState(page, ['playing']);
  // A second of the show's sound, so that the status line shows the show going on.
  const heard = Number(await page.evaluate(() => document.documentElement.dataset.heard));
  await page.waitFor((s) => Number(document.documentElement.dataset.heard) >= s, heard + 1);
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  await page.screenshot(out);
  console.log(`${out}: the page playing in ${engine} at about ${status}, the picture drawn by ${
    await page.evaluate(() => document.documentElement.dataset.picture)}`);
} finally {
  await browser.close();
  await server.close();
}
