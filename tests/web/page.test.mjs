// The web page in headless Chromium: it starts on a click and plays in step with its sound,
// a link to a moment shows exactly the native program's frame, Space skips a scene, Esc leaves
// fullscreen and then ends the show, a click plays it again, and a bad link or a missing file
// says what is wrong.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { launchChromium, missingBuild, pageState, paths, readPng, screenPixels, waitForState } from './browser.mjs';
import { serveFolder } from './static_server.mjs';

const VGA_FRAMES_PER_SECOND = 125875 / 1796;
const missing = missingBuild('page', 'program');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let server;
before(async () => {
  if (!missing) server = await serveFolder(paths.page);
});
after(async () => server?.close());

async function openPage(browser, query = '') {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.setViewport({ width: 960, height: 760 });
  await page.goto(new URL(query, server.url).href);
  page.problems = problems;
  return page;
}

describe('started by a click, with no autoplay allowed', { skip: missing ?? false }, () => {
  let browser;
  before(async () => {
    browser = await launchChromium({ autoplay: false });
  });
  after(async () => browser?.close());

  test('plays 10 s at the VGA frame rate, paced by its sound, with no late sound block', async () => {
    const page = await openPage(browser);
    await waitForState(page, ['ready']);
    assert.equal(await page.$eval('#message', (e) => e.textContent), 'click or press a key to start');
    await page.click('#stage');
    await waitForState(page, ['playing']);
    await page.waitForFunction(() => Number(document.documentElement.dataset.frame) > 10);
    const sample = () => page.evaluate(() => ({ at: performance.now(), frame: Number(document.documentElement.dataset.frame) }));
    const first = await sample();
    await sleep(10000);
    const last = await sample();
    const state = await pageState(page);
    const rate = ((last.frame - first.frame) * 1000) / (last.at - first.at);
    console.log(`frames a second: ${rate.toFixed(2)}; most sound queued: ${state.latency} ms`);
    assert.equal(state.state, 'playing');
    assert.ok(Math.abs(rate / VGA_FRAMES_PER_SECOND - 1) <= 0.02, `${rate.toFixed(2)} frames a second`);
    assert.equal(state.underruns, '0');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

describe('with autoplay allowed', { skip: missing ?? false }, () => {
  let browser;
  let frames;
  before(async () => {
    browser = await launchChromium({ autoplay: true });
    frames = mkdtempSync(join(tmpdir(), 'gm-frames-'));
    await promisify(execFile)(paths.program, ['--headless', '--until', '96', '--frames', frames]);
  });
  after(async () => {
    await browser?.close();
    if (frames) rmSync(frames, { recursive: true, force: true });
  });

  // One moment of each scene.
  const moments = [
    { scene: 'title', t: '5', width: 320 },
    { scene: 'text plasma', t: '22', width: 720 },
    { scene: 'rotozoomer', t: '52', width: 320 },
    { scene: 'wireframe', t: '72.5', width: 320 },
    { scene: 'end scroller', t: '95', width: 720 },
  ];
  for (const { scene, t, width } of moments) {
    test(`?t=${t}&paused shows the native frame of the ${scene}`, async () => {
      const page = await openPage(browser, `?t=${t}&paused`);
      await waitForState(page, ['paused'], 60000);
      const number = Number((await pageState(page)).frame);
      // The first frame at or after the time asked for.
      assert.ok(number >= Number(t) * VGA_FRAMES_PER_SECOND && number < Number(t) * VGA_FRAMES_PER_SECOND + 2, `frame ${number}`);
      const canvas = await screenPixels(page);
      const png = readPng(join(frames, `${String(number).padStart(6, '0')}.png`));
      assert.equal(canvas.width, width);
      assert.deepEqual([canvas.width, canvas.height], [png.width, png.height]);
      const differing = canvas.rgba.findIndex((byte, i) => byte !== png.rgba[i]);
      assert.equal(differing, -1, `pixel ${differing >> 2} differs`);
      await page.close();
    });
  }

  test('?keys= with a hold skips the title before ?t= is reached', async () => {
    // Space held from 1 s for 0.5 s: at 3 s the text plasma (720 wide) is on instead of the title.
    const page = await openPage(browser, '?keys=space@1+0.5&t=3&paused');
    await waitForState(page, ['paused'], 60000);
    assert.equal(await page.$eval('#screen', (c) => c.width), 720);
    await page.close();
  });

  test('Space skips the title scene', async () => {
    const page = await openPage(browser);
    await waitForState(page, ['ready']);
    await page.keyboard.press('Enter');
    await waitForState(page, ['playing']);
    await page.waitForFunction(() => Number(document.documentElement.dataset.frame) > 70);
    assert.equal(await page.$eval('#screen', (c) => c.width), 320);
    await page.keyboard.down('Space');
    await sleep(150);
    await page.keyboard.up('Space');
    // The text plasma, long before the title's own end at about 12 s (frame 840).
    await page.waitForFunction(() => document.getElementById('screen').width === 720, { timeout: 5000 });
    assert.ok(Number((await pageState(page)).frame) < 500);
    await page.close();
  });

  test('Esc ends the show, and a click plays it again', async () => {
    const page = await openPage(browser, '?t=93');
    await waitForState(page, ['ready'], 60000);
    await page.click('#stage');
    await waitForState(page, ['playing']);
    await page.keyboard.press('Escape');
    await waitForState(page, ['ended']);
    assert.equal(await page.$eval('#message', (e) => e.textContent), 'click to watch again');
    await page.click('#stage');
    await waitForState(page, ['playing'], 60000);
    await page.waitForFunction(() => Number(document.documentElement.dataset.frame) > 93 * 70 + 10);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('in fullscreen the first Esc leaves fullscreen and the second ends the show', async () => {
    const page = await openPage(browser, '?t=30');
    await waitForState(page, ['ready'], 60000);
    await page.click('#stage');
    await waitForState(page, ['playing']);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await sleep(500);
    assert.equal((await pageState(page)).state, 'playing');
    await page.keyboard.press('Escape');
    await waitForState(page, ['ended']);
    await page.close();
  });

  test('without its .wasm the page says how to serve it', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'gm-page-'));
    cpSync(paths.page, folder, { recursive: true });
    rmSync(join(folder, 'gravel-moon.wasm'));
    const partial = await serveFolder(folder);
    try {
      const page = await browser.newPage();
      await page.goto(partial.url);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'error', { timeout: 30000 });
      assert.match(await page.$eval('#error', (e) => e.textContent),
                   /the engine \(gravel-moon\.wasm\) did not load.*serve this folder from a web server/);
      await page.close();
    } finally {
      await partial.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  const badLinks = [
    { query: '?t=abc', says: /\?t=abc: the start time must be a number of seconds/ },
    { query: '?t=-5', says: /\?t=-5: the start time must be a number/ },
    { query: '?t=9999', says: /\?t=9999: a link starts at most 600 s into the show/ },
    { query: '?t=5&keys=esc@1', says: /\?t=5: the show ends before that, at 1\.\d s/ },
    { query: '?keys=space@x', says: /bad \?keys=: 'space@x': the time must be/ },
    { query: '?keys=jump@3', says: /unknown key 'jump'/ },
    { query: '?keys=space@3+0', says: /'space@3\+0': the hold must be/ },
    { query: '?keys=@moves.txt', says: /\?keys=@moves\.txt: a page reads no key-list files/ },
    { query: '?speed=2', says: /\?speed: not a setting of this page/ },
  ];
  for (const { query, says } of badLinks) {
    test(`${query} shows the error line`, async () => {
      const page = await openPage(browser, query);
      await page.waitForFunction(() => document.documentElement.dataset.state === 'error', { timeout: 60000 });
      const line = await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
      assert.match(line, says);
      await page.close();
    });
  }
});
