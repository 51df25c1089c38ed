// The page's first seconds and what assistive technology finds in it, in Chromium, Firefox and
// WebKit (GM_BROWSER picks one; all three without it): before the start a poster with a play
// button takes the view's very box, the button starts the show from the keyboard and alone (as a
// screen reader presses it), and axe-core (WCAG 2.0 and 2.1, A and AA, and its best practices)
// finds nothing before the start, while playing, paused and with the help open. In Chromium also:
// a touch screen is told to tap, and a slow load shows how much of the engine's files has arrived,
// never in its first half second.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { missingBuild, pageState, paths, waitForState } from './browser.mjs';
import { ENGINES, launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const engines = process.env.GM_BROWSER ? [process.env.GM_BROWSER] : ENGINES;
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const axeScript = join(resolve(dirname(fileURLToPath(import.meta.url)), '../..'), 'node_modules/axe-core/axe.min.js');
const PROGRESS_AFTER_MS = 500; // page.js's: no share is shown before then

// Why axe-core cannot run here, or null; in CI a failure.
function missingAxe() {
  if (existsSync(axeScript)) return null;
  const why = `${axeScript} is missing (npm ci installs axe-core)`;
  if (process.env.CI === 'true') throw new Error(why);
  return why;
}

const missing = missingBuild('page') ?? missingAxe();

let server;
before(async () => {
  if (!missing) server = await serveFolder(paths.page);
});
after(async () => server?.close());

async function openPage(browser, query = '', viewport = { width: 960, height: 760 }) {
  const page = await browser.newPage(viewport);
  await page.goto(new URL(query, server.url).href);
  return page;
}

// What axe-core finds against the page as it is now: one line per rule broken, with the
// elements that break it. Chromium and Firefox through @axe-core/puppeteer; in WebKit axe-core
// is put in the page by a WebDriver script (which the page's content security policy does not
// stop) and run there.
async function axeViolations(engine, page) {
  let violations;
  if (engine === 'webkit') {
    await page.command('POST', '/execute/sync', { script: `${readFileSync(axeScript, 'utf8')}\nreturn null;`, args: [] });
    violations = await page.evaluate((tags) => globalThis.axe.run(document, { runOnly: { type: 'tag', values: tags } })
      .then((results) => results.violations.map(({ id, nodes }) => ({ id, nodes: nodes.map(({ target }) => ({ target })) }))),
    AXE_TAGS);
  } else {
    const { AxePuppeteer } = await import('@axe-core/puppeteer');
    ({ violations } = await new AxePuppeteer(page.raw).withTags(AXE_TAGS).analyze());
  }
  return violations.map(({ id, nodes }) => `${id}: ${nodes.map(({ target }) => target.join(' ')).join(', ')}`);
}

// The boxes of the view and the poster, whether the poster is shown, and the start button.
const looks = (page) => page.evaluate(() => {
  const box = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];
  };
  const poster = document.getElementById('poster');
  const start = document.getElementById('start');
  return {
    view: box('view'), poster: box('poster'), posterShown: getComputedStyle(poster).display !== 'none',
    posterPicture: getComputedStyle(poster).backgroundImage, startName: start.getAttribute('aria-label'),
    startDisabled: start.disabled, message: document.getElementById('message').textContent,
  };
});

const messageText = (page) => page.evaluate(() => document.getElementById('message').textContent);

for (const engine of engines) {
  const unable = missing ?? missingEngine(engine);

  describe(`${engine}: the poster, its play button and what axe-core finds`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: false });
    });
    after(async () => browser?.close());

    test('before the start the poster with its play button takes the view\'s box, and axe-core finds nothing', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 120000);
      const seen = await looks(page);
      assert.ok(seen.posterShown, 'the poster is shown');
      assert.match(seen.posterPicture, /poster[^/]*\.png/);
      assert.deepEqual(seen.poster, seen.view);
      assert.ok(seen.view[2] > 0 && Math.abs(seen.view[2] / seen.view[3] - 4 / 3) < 0.01, `view ${seen.view}`);
      assert.equal(seen.startName, 'play the show');
      assert.equal(seen.startDisabled, false);
      assert.equal(seen.message, 'click or press a key to start');
      assert.deepEqual(await axeViolations(engine, page), []);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('Tab reaches the play button without starting the show, and Space on it starts the show where the poster was; playing, paused and with the help open axe-core finds nothing', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 120000);
      const before = await looks(page);
      await page.keyDown('ShiftLeft');
      await page.keyUp('ShiftLeft');
      await page.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'start');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'ready');
      await page.press('Space');
      await waitForState(page, ['playing']);
      const playing = await looks(page);
      assert.equal(playing.posterShown, false);
      assert.deepEqual(playing.view, before.view, 'the view did not move');
      assert.deepEqual(await axeViolations(engine, page), [], 'playing');
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      assert.deepEqual(await axeViolations(engine, page), [], 'paused');
      await page.click('#help-button');
      await page.waitFor(() => !document.getElementById('help').hidden);
      assert.deepEqual(await axeViolations(engine, page), [], 'with the help open');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });

  describe(`${engine}: the play button pressed alone, as a screen reader presses it`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      // A click from a script is no gesture: the browser lets the sound start without one.
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

    test('a click event on the button alone starts the show, and a link to a later moment shows its frame instead of the poster', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 120000);
      await page.evaluate(() => document.getElementById('start').click());
      await waitForState(page, ['playing']);
      assert.equal((await looks(page)).posterShown, false);
      await page.goto(new URL('?t=22', server.url).href);
      await waitForState(page, ['ready'], 120000);
      const seen = await looks(page);
      assert.equal(seen.posterShown, false);
      assert.equal(seen.message, 'click or press a key to start');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });
}

const chromiumUnable = engines.includes('chromium') ? missing ?? missingEngine('chromium') : 'GM_BROWSER is not chromium';
describe('chromium: a touch screen and a slow load', { skip: chromiumUnable ?? false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser('chromium', { autoplay: false });
  });
  after(async () => browser?.close());

  test('on a phone\'s touch screen the page says "tap to start", and a tap on the play button starts the show', async () => {
    const { KnownDevices } = await import('puppeteer-core');
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.raw.emulate(KnownDevices['Pixel 5']);
    await page.goto(server.url);
    await waitForState(page, ['ready'], 120000);
    assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), true);
    assert.equal(await messageText(page), 'tap to start');
    assert.deepEqual(await axeViolations('chromium', page), []);
    await page.raw.tap('#start');
    await waitForState(page, ['playing']);
    assert.equal((await looks(page)).posterShown, false);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a key pressed while the page loads is kept: the message says so, and the show starts once it has loaded', async () => {
    const page = await browser.newPage({ width: 960, height: 760 });
    const cdp = await page.raw.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.setBypassServiceWorker', { bypass: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 20, downloadThroughput: 100 * 1024, uploadThroughput: -1,
    });
    await page.goto(server.url);
    await page.waitFor(() => /^loading/.test(document.getElementById('message').textContent), null, { timeout: 10000 });
    await page.press('Space');
    assert.match(await messageText(page), /^loading.*\(the show starts once it has loaded\)$/);
    assert.equal((await pageState(page)).state, 'loading');
    // No second press: the first one starts it.
    await waitForState(page, ['playing'], 120000);
    await cdp.detach();
    await page.close();
  });

  test('a slow load shows the share of the engine\'s files arrived, rising, and never in its first half second', async () => {
    const page = await browser.newPage({ width: 960, height: 760 });
    // Every text the message shows, with the page's time.
    await page.raw.evaluateOnNewDocument(() => {
      window.messagesSeen = [];
      document.addEventListener('DOMContentLoaded', () => {
        const message = document.getElementById('message');
        const note = () => window.messagesSeen.push({ at: performance.now(), text: message.textContent });
        note();
        new MutationObserver(note).observe(message, { childList: true, characterData: true, subtree: true });
      });
    });
    const cdp = await page.raw.createCDPSession();
    await cdp.send('Network.enable');
    // Every file from the network, none from a cache or the page's service worker.
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.setBypassServiceWorker', { bypass: true });
    // A few seconds for the engine's files.
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 20, downloadThroughput: 100 * 1024, uploadThroughput: -1,
    });
    await page.goto(server.url);
    await waitForState(page, ['ready'], 120000);
    const seen = await page.evaluate(() => window.messagesSeen);
    const shares = seen.map(({ at, text }) => ({ at, share: /^loading… (\d+) %$/.exec(text)?.[1] }))
      .filter(({ share }) => share !== undefined);
    assert.ok(shares.length > 0, `no share shown: ${JSON.stringify(seen)}`);
    assert.ok(shares.every(({ at }) => at >= PROGRESS_AFTER_MS), JSON.stringify(shares));
    const values = shares.map(({ share }) => Number(share));
    assert.deepEqual(values, [...values].sort((a, b) => a - b), 'the share never falls');
    assert.ok(new Set(values.filter((v) => v > 0 && v < 100)).size >= 3, `shares seen ${JSON.stringify(shares)}: counted as the bytes arrive`);
    assert.equal(seen.at(-1).text, 'click or press a key to start');
    await cdp.detach();
    await page.close();
  });
});
