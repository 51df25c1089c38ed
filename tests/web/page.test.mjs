// The web page in Chromium, Firefox and WebKit (GM_BROWSER picks one; all three without it): it
// starts on a click and shows the frame of the sound being heard, a link to a moment shows
// exactly the native program's frame, keys reach the show, Esc leaves fullscreen and then ends
// the show, a click plays it again, and a bad link or a missing file says what is wrong. In
// Chromium also: a tab switch, a resize and fullscreen cost the sound nothing, and a lost WebGL
// context falls back to the 2-D canvas with the same picture. No case measures wall time: the
// page's own sound clock (data-heard) is the clock here.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { gzipSync } from 'node:zlib';

import { NAME_HASH } from '../../tools/web_versions.mjs';
import { missingBuild, pageFile, pageState, paths, readPng, readTable, screenPixels, waitForState } from './browser.mjs';
import { ENGINES, launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const VGA_FRAMES_PER_SECOND = 125875 / 1796;
const engines = process.env.GM_BROWSER ? [process.env.GM_BROWSER] : ENGINES;
const missing = missingBuild('page', 'program');

let server;
let frames; // the native program's frames of the first 96 s
before(async () => {
  if (missing) return;
  server = await serveFolder(paths.page);
  frames = mkdtempSync(join(tmpdir(), 'gm-frames-'));
  await promisify(execFile)(paths.program, ['--headless', '--until', '96', '--frames', frames]);
});
after(async () => {
  await server?.close();
  if (frames) rmSync(frames, { recursive: true, force: true });
});

async function openPage(browser, query = '', viewport = { width: 960, height: 760 }) {
  const page = await browser.newPage(viewport);
  await page.goto(new URL(query, server.url).href);
  return page;
}

const nativeFrame = (number) => readPng(join(frames, `${String(number).padStart(6, '0')}.png`));

// The #screen canvas against the native program's frame `number`: the index of the first
// differing byte, or -1.
async function differenceFromNative(page, number) {
  const canvas = await screenPixels(page);
  const png = nativeFrame(number);
  assert.deepEqual([canvas.width, canvas.height], [png.width, png.height]);
  return canvas.rgba.findIndex((byte, i) => byte !== png.rgba[i]);
}

async function startPlaying(page, states = ['ready']) {
  await waitForState(page, states, 120000);
  await page.click('#stage');
  await waitForState(page, ['playing']);
}

// Until the sound heard has reached `seconds` of show time.
const heardBy = (page, seconds) =>
  page.waitFor((s) => Number(document.documentElement.dataset.heard) >= s, seconds, { timeout: 60000 });

test('the page has nothing inline, so that its content security policy holds on any host', { skip: missing ?? false }, () => {
  const html = readFileSync(join(paths.page, 'index.html'), 'utf8');
  assert.match(html, /<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; style-src 'self';/);
  assert.doesNotMatch(html, /<style|\sstyle=|\son[a-z]+=|<script(?![^>]*\ssrc=)/);
});

for (const engine of engines) {
  const unable = missing ?? missingEngine(engine);

  describe(`${engine}: started by a click, with no autoplay allowed`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: false });
    });
    after(async () => browser?.close());

    test('a click starts it, and the frame on screen is the one of the sound being heard', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 60000);
      assert.equal(await page.evaluate(() => document.getElementById('message').textContent), 'click or press a key to start');
      await startPlaying(page);
      await heardBy(page, 1);
      const first = await pageState(page);
      await heardBy(page, Number(first.heard) + 3);
      const last = await pageState(page);
      // Frames advance with the sound: 70.086 a second of sound heard.
      const rate = (Number(last.frame) - Number(first.frame)) / (Number(last.heard) - Number(first.heard));
      assert.ok(Math.abs(rate / VGA_FRAMES_PER_SECOND - 1) < 0.03, `${rate.toFixed(2)} frames a second of sound`);
      // And the frame shown is the latest one at or before the moment heard.
      for (const state of [first, last]) {
        const lag = Number(state.heard) - Number(state.time);
        assert.ok(lag >= 0 && lag < 2 / VGA_FRAMES_PER_SECOND, `frame at ${state.time} s for sound at ${state.heard} s`);
      }
      assert.equal(last.state, 'playing');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });

  describe(`${engine}: with autoplay allowed`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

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
        await waitForState(page, ['paused'], 120000);
        const number = Number((await pageState(page)).frame);
        // The first frame at or after the time asked for.
        assert.ok(number >= Number(t) * VGA_FRAMES_PER_SECOND && number < Number(t) * VGA_FRAMES_PER_SECOND + 2, `frame ${number}`);
        assert.equal(await page.evaluate(() => document.getElementById('screen').width), width);
        const differing = await differenceFromNative(page, number);
        assert.equal(differing, -1, `pixel ${differing >> 2} differs`);
        await page.close();
      });
    }

    test('while it plays, the view shows the picture at 4:3, as large as the page allows', async () => {
      const page = await openPage(browser, '?t=22');
      await startPlaying(page);
      await heardBy(page, 22.5);
      const box = await page.evaluate(() => {
        const r = document.getElementById('view').getBoundingClientRect();
        const stage = document.getElementById('stage').getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height, stageWidth: stage.width, stageHeight: stage.height };
      });
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `a ${box.width}x${box.height} view`);
      assert.ok(box.width === Math.floor(box.stageWidth) || box.height >= Math.floor(box.stageHeight) - 1,
                `a ${box.width}x${box.height} view in a ${box.stageWidth}x${box.stageHeight} stage`);
      // The text plasma lights most of the view; a view left black (pictures that never reach
      // it) lights nothing.
      const { lit, file } = await litShare(page, box, 0.3);
      // The last screenshot is kept when the view stays dark.
      assert.ok(lit >= 0.3, `only ${(lit * 100).toFixed(1)} % of the view is lit: ${file}`);
      rmSync(dirname(file), { recursive: true, force: true });
      await page.close();
    });

    test('?keys= with a hold skips the title before ?t= is reached', async () => {
      // Space held from 1 s for 0.5 s: at 3 s the text plasma (720 wide) is on instead of the title.
      const page = await openPage(browser, '?keys=space@1+0.5&t=3&paused');
      await waitForState(page, ['paused'], 60000);
      assert.equal(await page.evaluate(() => document.getElementById('screen').width), 720);
      await page.close();
    });

    test('a tap of Space skips the title scene', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 60000);
      await page.press('Enter');
      await waitForState(page, ['playing']);
      await page.waitFor(() => Number(document.documentElement.dataset.frame) > 70);
      assert.equal(await page.evaluate(() => document.getElementById('screen').width), 320);
      // However short, a tap is seen: the keyboard keeps the release until the show has read it.
      await page.press('Space');
      const frame = await page.waitFor(() => document.getElementById('screen').width === 720 &&
                                       Number(document.documentElement.dataset.frame), null, { timeout: 60000 });
      // The text plasma, before the title's own end at about 12 s (frame 840).
      assert.ok(frame < 840, `the text plasma from frame ${frame}`);
      await page.close();
    });

    test('Esc ends the show, and a click plays it again', async () => {
      const page = await openPage(browser, '?t=93');
      await startPlaying(page);
      await page.press('Escape');
      await waitForState(page, ['ended']);
      assert.equal(await page.evaluate(() => document.getElementById('message').textContent), 'click to watch again');
      await page.click('#stage');
      await waitForState(page, ['playing'], 60000);
      await page.waitFor(() => Number(document.documentElement.dataset.frame) > 93 * 70 + 10, null, { timeout: 60000 });
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('in fullscreen the first Esc leaves fullscreen and the second ends the show', async () => {
      const page = await openPage(browser, '?t=30');
      await startPlaying(page);
      await page.press('KeyF');
      await page.waitFor(() => document.fullscreenElement !== null);
      await page.press('Escape');
      await page.waitFor(() => document.fullscreenElement === null);
      // The page passes the show on: the sound goes on for another second.
      const heard = Number((await pageState(page)).heard);
      await heardBy(page, heard + 1);
      assert.equal((await pageState(page)).state, 'playing');
      await page.press('Escape');
      await waitForState(page, ['ended']);
      await page.close();
    });

    // A copy of the page, `change(folder)` made to it, served while `use(url)` runs.
    async function withChangedPage(change, use) {
      const folder = mkdtempSync(join(tmpdir(), 'gm-page-'));
      cpSync(paths.page, folder, { recursive: true });
      change(folder);
      const served = await serveFolder(folder);
      try {
        await use(served.url);
      } finally {
        await served.close();
        rmSync(folder, { recursive: true, force: true });
      }
    }

    test('without its .wasm the page says how to serve it', async () => {
      await withChangedPage((folder) => rmSync(pageFile('gravel-moon.wasm.gz', folder)), async (url) => {
        const page = await browser.newPage({ width: 960, height: 760 });
        await page.goto(url);
        await page.waitFor(() => document.documentElement.dataset.state === 'error', null, { timeout: 30000 });
        assert.match(await page.evaluate(() => document.getElementById('error').textContent),
                     new RegExp(`the engine \\(gravel-moon\\.wasm${NAME_HASH.source}gz\\) did not load.*serve this folder from a web server`));
        await page.close();
      });
    });

    test("the chip snapshots are used only when they are the page's own", async () => {
      // The page's own: a link to 50 s takes the chip's state from the snapshot at 49.5 s.
      const own = await openPage(browser, '?t=50&paused');
      await waitForState(own, ['paused'], 60000);
      const used = await pageState(own);
      assert.equal(used.chipTable, 'used');
      assert.ok(Number(used.skippedChipTo) >= 49.5 && Number(used.skippedChipTo) < 49.6, `skipped to ${used.skippedChipTo} s`);
      await own.close();
      // One changed by a byte (as from another build, cached), and none at all: the chip is
      // computed in full, and the frame is still the show's.
      // The table is stored gzip-compressed: a change inside it, and a damaged file, are refused.
      const changes = [
        ['refused', (file) => {
          const bytes = readTable(file);
          bytes[bytes.length - 9] ^= 0x20;
          writeFileSync(file, gzipSync(bytes));
        }],
        ['refused', (file) => {
          // Within the compressed data: a bit near its end may be no more than the last byte's
          // padding.
          const bytes = readFileSync(file);
          bytes[Math.floor(bytes.length / 2)] ^= 0x20;
          writeFileSync(file, bytes);
        }],
        ['missing', (file) => rmSync(file)],
      ];
      for (const [status, change] of changes) {
        await withChangedPage((folder) => change(pageFile('fm_snapshots.bin', folder)), async (url) => {
          const page = await browser.newPage({ width: 960, height: 760 });
          await page.goto(new URL('?t=50&paused', url).href);
          await waitForState(page, ['paused'], 120000);
          const state = await pageState(page);
          assert.equal(state.chipTable, status);
          assert.equal(state.skippedChipTo, 'none', status);
          assert.equal(await differenceFromNative(page, Number(state.frame)), -1, status);
          await page.close();
        });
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
    ];
    test('a link that a site has added its own parameters to opens as it is', async () => {
      const page = await openPage(browser, '?t=48&fbclid=IwAR0x&utm_source=chat&paused');
      await waitForState(page, ['paused'], 60000);
      const number = Number((await pageState(page)).frame);
      assert.ok(number >= 48 * VGA_FRAMES_PER_SECOND && number < 48 * VGA_FRAMES_PER_SECOND + 2, `frame ${number}`);
      await page.close();
    });

    test('a bad link shows what is wrong on the error line', async () => {
      const page = await browser.newPage({ width: 960, height: 760 });
      for (const { query, says } of badLinks) {
        await page.goto(new URL(query, server.url).href);
        await page.waitFor(() => document.documentElement.dataset.state === 'error', null, { timeout: 60000 });
        const line = await page.evaluate(() => {
          const error = document.getElementById('error');
          return error.hidden ? '' : error.textContent;
        });
        assert.match(line, says, query);
      }
      await page.close();
    });
  });

  describe(`${engine}: the player`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

    // The frame on screen is the native program's frame of its number.
    async function showsItsNativeFrame(page) {
      const number = Number((await pageState(page)).frame);
      const differing = await differenceFromNative(page, number);
      assert.equal(differing, -1, `frame ${number}: pixel ${differing >> 2} differs`);
      return number;
    }

    test('K pauses and plays on where it stopped, the frames those of the show', async () => {
      const page = await openPage(browser, '?t=52');
      await startPlaying(page);
      await heardBy(page, 52.5);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      assert.equal(await page.evaluate(() => document.getElementById('play').textContent), 'play');
      const paused = await showsItsNativeFrame(page);
      await page.press('KeyK');
      await waitForState(page, ['playing']);
      await heardBy(page, paused / VGA_FRAMES_PER_SECOND + 1);
      await page.click('#play');
      await waitForState(page, ['paused']);
      assert.ok(await showsItsNativeFrame(page) > paused + 60);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('the arrows seek 5 s back and on, to the frames of the show at those moments', async () => {
      const page = await openPage(browser, '?t=60');
      await startPlaying(page);
      await heardBy(page, 61);
      // Paused, so that the step is measured from the very frame on screen: 5 s back, to the first
      // frame at or after the moment.
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      const from = Number((await pageState(page)).time);
      await page.press('ArrowLeft');
      const back = await page.waitFor((t) => document.documentElement.dataset.state === 'paused' &&
                                      Number(document.documentElement.dataset.time) < t - 1 &&
                                      Number(document.documentElement.dataset.time), from, { timeout: 60000 });
      assert.ok(back >= from - 5 - 0.001 && back < from - 5 + 1 / VGA_FRAMES_PER_SECOND, `from ${from} s back to ${back} s`);
      await showsItsNativeFrame(page);
      // Paused, the show stays paused at the moment sought.
      const before = Number((await pageState(page)).time);
      await page.press('ArrowRight');
      await page.press('ArrowRight');
      await page.waitFor((t) => document.documentElement.dataset.state === 'paused' &&
                         Number(document.documentElement.dataset.time) > t + 9, before, { timeout: 60000 });
      const on = Number((await pageState(page)).time);
      assert.ok(on < before + 10.1, `${before} s on to ${on} s`);
      await showsItsNativeFrame(page);
      await page.press('Home');
      await page.waitFor(() => Number(document.documentElement.dataset.frame) === 1, null, { timeout: 60000 });
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('after 100 seeks one sound processor is left alive: those of the shows sought from have ended', async () => {
      const page = await openPage(browser, '?t=60');
      await startPlaying(page);
      await heardBy(page, 60.5);
      for (let seek = 0; seek < 100; ++seek) {
        const from = Number((await pageState(page)).time);
        const to = seek % 2 === 0 ? from - 5 : from + 5;
        await page.press(seek % 2 === 0 ? 'ArrowLeft' : 'ArrowRight');
        // Landed: the show sought plays, from the moment sought.
        await page.waitFor((t) => document.documentElement.dataset.state === 'playing' &&
                           Math.abs(Number(document.documentElement.dataset.time) - t) < 0.5, to, { timeout: 60000 });
      }
      // Each seek played a show of its own (with a processor of its own): the last one's is the
      // only one left, and it goes on playing.
      await page.waitFor(() => document.documentElement.dataset.liveProcessors === '1', null, { timeout: 30000 })
        .catch(() => {}); // the count is told below
      await heardBy(page, Number((await pageState(page)).heard) + 1);
      const state = await pageState(page);
      assert.equal(state.state, 'playing');
      assert.equal(state.liveProcessors, '1');
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('S shows a link to the moment on screen with the keys so far, and it opens at that frame', async () => {
      // A tap at 1 s skips the title: the text plasma is on at 3 s.
      const page = await openPage(browser, '?keys=space@1');
      await startPlaying(page);
      await heardBy(page, 3);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      await page.press('KeyS');
      const shared = await page.waitFor(() => document.documentElement.dataset.shared, null, { timeout: 10000 });
      const state = await pageState(page);
      // The time of the frame on screen, to the millisecond below, and the link's own script as it
      // was written: a link's keys are its plan, whatever moment it opens at.
      assert.ok(shared.endsWith(`?t=${state.time}&keys=space@1`), shared);
      assert.equal(await page.evaluate(() => document.getElementById('shared-link').value), shared);
      const original = await screenPixels(page);
      const opened = await openPage(browser, new URL(`${shared}&paused`).search);
      await waitForState(opened, ['paused'], 60000);
      assert.equal((await pageState(opened)).frame, state.frame);
      const copy = await screenPixels(opened);
      assert.equal(copy.width, 720);
      assert.ok(copy.rgba.equals(original.rgba), 'the same picture');
      await opened.close();
      await page.close();
    });

    test('M mutes, the arrows up and down change the volume, and the page remembers it', async () => {
      const page = await openPage(browser, '?t=5');
      await startPlaying(page);
      // The engine's volume answers each key; the page shows what it says.
      const levelIs = (want) => page.waitFor((w) => {
        const data = document.documentElement.dataset;
        return data.volume === w[0] && data.muted === w[1];
      }, want, { timeout: 10000 });
      await levelIs(['1', 'false']);
      await page.press('ArrowDown');
      await page.press('ArrowDown');
      await levelIs(['0.8', 'false']);
      await page.press('KeyM');
      await levelIs(['0.8', 'true']);
      await page.goto(new URL('?t=5', server.url).href);
      await waitForState(page, ['ready'], 60000);
      await levelIs(['0.8', 'true']);
      // Muted, the arrow down lowers the volume the sound comes back at, and stays muted; the
      // arrow up brings it back a step louder, as a video player does (and as the window does).
      await page.press('ArrowDown');
      await levelIs(['0.7', 'true']);
      await page.press('ArrowUp');
      await levelIs(['0.8', 'false']);
      await page.press('KeyM');
      await page.press('KeyM');
      await page.press('ArrowUp');
      await levelIs(['0.9', 'false']);
      await page.close();
    });

    test('the media keys and a lock screen see the show: its title, its musician and the title picture', async () => {
      const page = await openPage(browser, '?t=5&paused');
      await waitForState(page, ['paused'], 60000);
      const metadata = await page.waitFor((hash) => navigator.mediaSession?.metadata && {
        title: navigator.mediaSession.metadata.title,
        artist: navigator.mediaSession.metadata.artist,
        artwork: navigator.mediaSession.metadata.artwork.map((a) => a.src.replace(/^.*\//, '').replace(new RegExp(hash), '.')),
      }, NAME_HASH.source, { timeout: 30000 });
      // The musician as the end scroller's credits name him.
      assert.deepEqual(metadata, { title: 'Gravel Moon', artist: 'Tarn-Vey', artwork: ['icon-512.png'] });
      await page.close();
    });

    // Until the page is paused on frame `frame`, or on a frame from `from` to before `to` seconds.
    const pausedOn = (page, { frame = null, from = -1e9, to = 1e9 } = {}) => page.waitFor((want) => {
      const data = document.documentElement.dataset;
      const [number, time] = [Number(data.frame), Number(data.time)];
      const wanted = want.frame === null ? time >= want.from && time < want.to : number === want.frame;
      return data.state === 'paused' && wanted && { frame: number, time };
    }, { frame, from, to }, { timeout: 60000 });

    test('K while a move computes ahead, before the sound was ever started, lands playing with sound', async () => {
      // The key at 0.5 s leaves the chip to compute in full, so that 9 computes long enough.
      const page = await openPage(browser, '?keys=space@0.5');
      await waitForState(page, ['ready'], 120000);
      await page.press('Digit9');
      await page.waitFor(() => document.documentElement.dataset.state === 'computing', null, { timeout: 10000 });
      await page.press('KeyK');
      await waitForState(page, ['playing'], 60000);
      const heard = Number((await pageState(page)).heard);
      await page.waitFor((from) => Number(document.documentElement.dataset.heard) >= from + 1, heard, { timeout: 30000 });
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('a frame on and back, a chapter and tenths of the run land paused on the frames of the show', async () => {
      const page = await openPage(browser, '?t=52&paused');
      await waitForState(page, ['paused'], 60000);
      const first = Number((await pageState(page)).frame);
      await page.press('Period');
      await pausedOn(page, { frame: first + 1 });
      await showsItsNativeFrame(page);
      // Twice in a row: two frames back from the frame the first went to.
      await page.press('Comma');
      await page.press('Comma');
      await pausedOn(page, { frame: first - 1 });
      await showsItsNativeFrame(page);
      const starts = Object.fromEntries(await page.evaluate(() =>
        [...document.querySelectorAll('#marks .chapter')].map((m) => [m.dataset.scene, Number(m.dataset.start)])));
      const frame = 1 / VGA_FRAMES_PER_SECOND;
      // The next scene's first frame, and within a second of it, back to the one before.
      await page.press('PageDown');
      await pausedOn(page, { from: starts['wireframe torus'] - 0.001, to: starts['wireframe torus'] + frame });
      await showsItsNativeFrame(page);
      await page.press('PageUp');
      await pausedOn(page, { from: starts.rotozoomer - 0.001, to: starts.rotozoomer + frame });
      // 5: half of the run, 115 s.
      const length = Number(await page.evaluate(() => document.getElementById('seek').max));
      await page.press('Digit5');
      await pausedOn(page, { from: length / 2 - 0.001, to: length / 2 + frame });
      await showsItsNativeFrame(page);
      assert.equal(await page.evaluate(() => document.getElementById('seek').getAttribute('aria-valuetext')), '0:57, wireframe torus');
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('Space in the end scroller ends the show, and the player goes on from its last frame', async () => {
      const page = await openPage(browser, '?t=94');
      await startPlaying(page);
      await heardBy(page, 94.3);
      await page.press('Space');
      await waitForState(page, ['ended'], 60000);
      const last = await pageState(page);
      // Past the end: its last frame, still a player.
      await page.press('ArrowRight');
      const end = await pausedOn(page);
      assert.equal(end.frame, Number(last.frame));
      await page.press('ArrowLeft');
      const back = await pausedOn(page, { to: end.time - 4 });
      assert.ok(back.time >= end.time - 5 && back.time < end.time - 5 + 1 / VGA_FRAMES_PER_SECOND, `${back.time} s`);
      await showsItsNativeFrame(page); // before the Space, the show's own frame
      await page.press('KeyK');
      await waitForState(page, ['playing']);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test("a link's keys stay its plan through every move", async () => {
      // Space at 5 s ends the title: after Home the title ends there again, not at 12 s.
      const page = await openPage(browser, '?keys=space@5&t=8');
      await startPlaying(page);
      await page.press('Home');
      await page.waitFor(() => document.documentElement.dataset.state === 'playing' &&
                         Number(document.documentElement.dataset.heard) < 1, null, { timeout: 60000 });
      await heardBy(page, 6);
      assert.equal(await page.evaluate(() => document.getElementById('screen').width), 720, 'the text plasma at 6 s');
      await page.close();
    });

    // The bar's end and its chapters, and how the bar names the moment for assistive technology.
    const bar = (page) => page.evaluate(() => ({
      max: Number(document.getElementById('seek').max),
      value: Number(document.getElementById('seek').value),
      text: document.getElementById('seek').getAttribute('aria-valuetext'),
      marks: [...document.querySelectorAll('#marks .chapter')].map((m) => [m.dataset.scene, Number(m.dataset.start)]),
    }));

    test('the seek bar runs from 0 to the end of the show, its chapters where each scene starts', async () => {
      const page = await openPage(browser, '?t=95&paused');
      await waitForState(page, ['paused'], 60000);
      const { max, value, text, marks } = await bar(page);
      assert.ok(Math.abs(max - 115) < 0.5, `to ${max} s`);
      assert.ok(Math.abs(value - 95) < 0.1, `at ${value} s`);
      assert.equal(text, '1:35, end scroller');
      const starts = [['title', 0], ['text plasma', 12.0], ['rotozoomer', 47.8], ['wireframe torus', 56.4], ['end scroller', 90.6]];
      assert.deepEqual(marks.map(([name]) => name), starts.map(([name]) => name));
      for (const [i, [, at]] of starts.entries()) assert.ok(Math.abs(marks[i][1] - at) < 0.2, `${marks[i]}`);
      await page.close();
    });

    test("the seek bar's end and chapters are those of the run the link's keys make", async () => {
      // Space at 2 s ends the title ten seconds early: every scene after it, and the end, move.
      const page = await openPage(browser, '?keys=space@2&t=60&paused');
      await waitForState(page, ['paused'], 60000);
      const { max, text, marks } = await bar(page);
      const start = Object.fromEntries(marks);
      assert.ok(start['text plasma'] > 2 && start['text plasma'] < 2.5, `the text plasma from ${start['text plasma']} s`);
      const shift = start['text plasma'] - 12.0;
      assert.ok(Math.abs(start['end scroller'] - (90.6 + shift)) < 0.2, `the end scroller from ${start['end scroller']} s`);
      assert.ok(Math.abs(max - (115.03 + shift)) < 0.2, `to ${max} s, not the show's ${115.03} s`);
      assert.equal(text, '1:00, wireframe torus');
      await page.close();
    });
  });
}

// The share of the box `box` of the page that is lit in a screenshot (dark: the sum of red, green
// and blue below 30), tried until it reaches `least` or 40 tries have passed; the last
// screenshot's file is given with it.
async function litShare(page, box, least) {
  const folder = mkdtempSync(join(tmpdir(), 'gm-lit-'));
  const file = join(folder, 'page.png');
  let lit = 0;
  for (let attempt = 0; attempt < 40 && lit < least; ++attempt) {
    if (attempt > 0) await new Promise((done) => setTimeout(done, 100));
    await page.screenshot(file);
    const png = readPng(file);
    let count = 0;
    for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.height); ++y) {
      for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.width); ++x) {
        const i = (y * png.width + x) * 4;
        if (png.rgba[i] + png.rgba[i + 1] + png.rgba[i + 2] > 30) count += 1;
      }
    }
    lit = count / (Math.floor(box.width) * Math.floor(box.height));
  }
  return { lit, file };
}

// The pixels of `box` in the screenshot `file`.
function musicPixels(file, box) {
  const png = readPng(file);
  const rows = [];
  for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.height); ++y) {
    rows.push(Buffer.from(png.rgba.subarray((y * png.width + Math.ceil(box.x)) * 4, (y * png.width + Math.floor(box.x + box.width)) * 4)));
  }
  return Buffer.concat(rows);
}

const boxOf = (page, id) => page.evaluate((which) => {
  const r = document.getElementById(which).getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}, id);
const musicShown = (page) => page.evaluate(() => ({
  pressed: document.getElementById('music-button').getAttribute('aria-pressed'),
  width: document.getElementById('music').getBoundingClientRect().width,
}));

for (const engine of engines) {
  describe(`${engine}: the viewer's keys in every state, as the window has them`, { skip: (missing ?? missingEngine(engine)) || false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

    // The keys of a link to the moment on screen (S), as the link has them ('+' is a plus there).
    const linkKeys = async (page) => {
      await page.evaluate(() => delete document.documentElement.dataset.shared);
      await page.press('KeyS');
      const shared = await page.waitFor(() => document.documentElement.dataset.shared, null, { timeout: 10000 });
      return new URLSearchParams(new URL(shared).search.replace(/\+/g, '%2B')).get('keys') ?? '';
    };
    const screenWidth = (page) => page.evaluate(() => document.getElementById('screen').width);

    // WebKit's WebDriver lets no key be held from one of its commands to the next: it never sends
    // the release of a key pressed in an earlier one.
    const heldAcrossCommands = engine === 'webkit' ? "WebKit's WebDriver holds no key across its commands" : false;
    test('Space let go while paused reaches the show when it plays: the hold ends there and the text plasma starts', { skip: heldAcrossCommands }, async () => {
      const page = await openPage(browser);
      await startPlaying(page);
      await heardBy(page, 1);
      await page.keyDown('Space'); // ends the title; the text plasma waits for the release
      await heardBy(page, 1.5);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      const pausedAt = Number((await pageState(page)).time);
      await page.keyUp('Space');
      await page.press('KeyK');
      await waitForState(page, ['playing']);
      await heardBy(page, pausedAt + 2);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      assert.equal(await screenWidth(page), 720, 'the text plasma, which the release started');
      const [press] = (await linkKeys(page)).split(',');
      const [, at, hold] = /^space@([0-9.]+)\+([0-9.]+)$/.exec(press) ?? [];
      assert.ok(at !== undefined, press);
      // Let go where the show stood paused, within the sound's lead, not held on to the end.
      assert.ok(Number(at) + Number(hold) < pausedAt + 0.5, `${press}, paused at ${pausedAt} s`);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test('Space tapped while paused reaches the show when it plays, and does not play it', async () => {
      const page = await openPage(browser);
      await startPlaying(page);
      await heardBy(page, 1);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      await page.press('Space');
      // Still paused: the key waits for the show.
      await page.waitFor(() => new Promise((done) => setTimeout(() => done(true), 300)));
      assert.equal((await pageState(page)).state, 'paused');
      await page.press('KeyK');
      await waitForState(page, ['playing']);
      const resumed = Number((await pageState(page)).heard);
      await heardBy(page, resumed + 1.5);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      assert.equal(await screenWidth(page), 720, 'the tap ended the title');
      assert.match(await linkKeys(page), /^space@[0-9.]+\+[0-9.]+$/);
      await page.close();
    });

    test('with the keyboard alone: Tab reaches every control while it plays, a focused control takes its own keys, the picture the show\'s', async () => {
      const page = await openPage(browser);
      await waitForState(page, ['ready'], 60000);
      const focused = () => page.evaluate(() => {
        const at = document.activeElement;
        const style = getComputedStyle(at);
        // (After Tab has gone round past the page's last control, a browser may leave its own
        // window with the focus for a while: no focus is drawn then.)
        return { id: at.id || at.className, seen: !document.hasFocus() || (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) };
      });
      const tabTo = async (id) => {
        for (let i = 0; i < 30; ++i) {
          await page.press('Tab');
          if ((await focused()).id === id) return;
        }
        assert.fail(`Tab never reached #${id}`);
      };
      await tabTo('start');
      // WebKit's WebDriver keys are no gesture to its sound output (its element clicks are): there
      // the show is started by a click on the button the focus is on.
      if (engine === 'webkit') await page.click('#start');
      else await page.press('Enter');
      await waitForState(page, ['playing']);
      // The picture, before the bar in the page's order, takes the show's keys: Space there ends
      // the title, which a link then names.
      await page.press('Tab');
      assert.equal((await focused()).id, 'play');
      await page.keyDown('ShiftLeft');
      await page.press('Tab');
      await page.keyUp('ShiftLeft');
      const picture = await focused();
      assert.deepEqual(picture, { id: 'stage', seen: true });
      await page.press('Space');
      // The key is typed at the show's time ahead of the frame on screen (by the sound's lead), and
      // a link names the keys before the frame paused on: the pause below waits until the frame
      // on screen is well past it (a busy machine may start the sound late).
      const spaceNear = Number((await pageState(page)).time);
      // On through the bar while it plays, in the page's order: each control's focus is seen, and
      // the show gets none of these keys.
      const reached = new Set();
      const tabOnTo = async (id) => {
        for (let i = 0; i < 30; ++i) {
          await page.press('Tab');
          const at = await focused();
          reached.add(at.id);
          assert.ok(at.seen, `the focus on ${at.id} is seen`);
          if (at.id === id) return;
        }
        assert.fail(`Tab never reached #${id}`);
      };
      // The seek bar's arrows are its own: a small step of the bar, not the player's 5 s.
      await tabOnTo('seek');
      const before = Number((await pageState(page)).time);
      await page.press('ArrowRight');
      await page.waitFor(() => new Promise((done) => setTimeout(() => done(true), 500)));
      assert.ok(Math.abs(Number((await pageState(page)).target) - before) < 2, 'no 5 s step');
      // Enter and Space press the focused button, and reach no show.
      await tabOnTo('mute');
      await page.press('Enter');
      await page.waitFor(() => document.documentElement.dataset.muted === 'true', null, { timeout: 5000 });
      await page.press('Space');
      await page.waitFor(() => document.documentElement.dataset.muted === 'false', null, { timeout: 5000 });
      await tabOnTo('help-button');
      for (const id of ['seek', 'mute', 'volume', 'share', 'save', 'music-button', 'fullscreen', 'help-button']) {
        assert.ok(reached.has(id), `Tab reached #${id}: ${[...reached].join(', ')}`);
      }
      await page.press('Enter');
      await page.waitFor(() => !document.getElementById('help').hidden, null, { timeout: 5000 });
      await page.press('Escape');
      await page.waitFor(() => document.getElementById('help').hidden, null, { timeout: 5000 });
      assert.equal((await pageState(page)).state, 'playing');
      await page.waitFor((after) => Number(document.documentElement.dataset.time) > after, spaceNear + 1, { timeout: 20000 });
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      // Paused, Enter on share makes the link and the show stays paused.
      await page.keyDown('ShiftLeft');
      for (let i = 0; i < 4; ++i) await page.press('Tab');
      await page.keyUp('ShiftLeft');
      assert.equal((await focused()).id, 'share');
      await page.press('Enter');
      const shared = await page.waitFor(() => document.documentElement.dataset.shared, null, { timeout: 10000 });
      assert.match(shared, /keys=(.*,)?space@/);
      assert.equal((await pageState(page)).state, 'paused');
      await page.close();
    });

    test('paused, the status line and the seek bar name the frame on screen', async () => {
      const page = await openPage(browser, '?t=20');
      await startPlaying(page);
      await heardBy(page, 21.2);
      await page.press('KeyK');
      await waitForState(page, ['paused']);
      await page.waitFor(() => new Promise((done) => setTimeout(() => done(true), 300)));
      const said = await page.evaluate(() => ({
        status: document.getElementById('status').textContent,
        seek: Number(document.getElementById('seek').value),
        frame: Number(document.documentElement.dataset.frame),
        time: Number(document.documentElement.dataset.time),
      }));
      assert.equal(said.status, `${said.time.toFixed(1)} s · frame ${said.frame}`);
      assert.ok(Math.abs(said.seek - said.time) < 0.011, `the bar at ${said.seek} s, the frame at ${said.time} s`);
      await page.close();
    });

    test('with the help open Esc closes it and the show plays on; ? opens it and closes it', async () => {
      const page = await openPage(browser, '?t=30');
      await startPlaying(page);
      const helpShown = () => page.evaluate(() => !document.getElementById('help').hidden);
      await page.keyDown('ShiftLeft');
      await page.press('Slash');
      await page.keyUp('ShiftLeft');
      await page.waitFor(() => !document.getElementById('help').hidden, null, { timeout: 5000 });
      // Its key table is the engine's: a row for every key, the page's and the window's.
      const rows = await page.evaluate(() => [...document.querySelectorAll('#keys tr')].map((r) => r.cells[0].textContent));
      assert.ok(rows.includes('K, Pause') && rows.includes('Esc') && rows.includes('?'), rows.join(' | '));
      await page.press('Escape');
      await page.waitFor(() => document.getElementById('help').hidden, null, { timeout: 5000 });
      assert.equal((await pageState(page)).state, 'playing', 'Esc closed the help only');
      await page.keyDown('ShiftLeft');
      await page.press('Slash');
      await page.keyUp('ShiftLeft');
      assert.equal(await helpShown(), true);
      await page.keyDown('ShiftLeft');
      await page.press('Slash');
      await page.keyUp('ShiftLeft');
      assert.equal(await helpShown(), false);
      await page.press('Escape');
      await waitForState(page, ['ended']);
      await page.close();
    });

    test('a move that computes long names the moment it goes to and how far it has come', async () => {
      // The key at 0.5 s leaves the chip to compute in full, so that 9 computes long enough.
      const page = await openPage(browser, '?keys=space@0.5');
      await waitForState(page, ['ready'], 120000);
      await page.press('Digit9');
      const said = await page.waitFor(() => /^seeking to /.test(document.getElementById('message').textContent) &&
                                      document.getElementById('message').textContent, null, { timeout: 20000 });
      assert.match(said, /^seeking to 1:[0-9]{2} … [0-9]{1,3} %$/);
      await page.close();
    });

    test("once Space ends the show, the seek bar ends at the run's end at once", async () => {
      const page = await openPage(browser, '?t=94');
      await startPlaying(page);
      await heardBy(page, 94.3);
      await page.press('Space');
      await waitForState(page, ['ended'], 60000);
      const end = await page.waitFor(() => Number(document.documentElement.dataset.length) < 100 &&
                                     Number(document.getElementById('seek').max), null, { timeout: 10000 });
      const last = await pageState(page);
      assert.ok(Math.abs(end - Number(last.time)) < 0.02, `the bar ends at ${end} s, the last frame at ${last.time} s`);
      await page.close();
    });

    if (engine === 'chromium') {
      test('the media keys play and pause as K does, also while a move computes', async () => {
        const page = await browser.newPage({ width: 960, height: 760 });
        // The handlers the page gives the Media Session, kept where the test can press them.
        await page.raw.evaluateOnNewDocument(() => {
          const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
          window.mediaKeys = {};
          navigator.mediaSession.setActionHandler = (action, handler) => {
            window.mediaKeys[action] = handler;
            set(action, handler);
          };
        });
        await page.goto(new URL('?keys=space@0.5', server.url).href);
        await waitForState(page, ['ready'], 120000);
        await page.evaluate(() => window.mediaKeys.play());
        await waitForState(page, ['playing']);
        await page.evaluate(() => window.mediaKeys.pause());
        await waitForState(page, ['paused']);
        await page.press('Digit9');
        await waitForState(page, ['computing'], 10000);
        await page.evaluate(() => window.mediaKeys.play());
        await waitForState(page, ['playing'], 60000);
        await heardBy(page, Number((await pageState(page)).time) + 0.5);
        await page.close();
      });

      test('on a touch screen a tap on the picture is Space and a double tap is fullscreen only', async () => {
        const page = await browser.newPage({ width: 390, height: 844 });
        await page.raw.emulate({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true }, userAgent: '' });
        await page.goto(new URL('?t=2', server.url).href);
        await waitForState(page, ['ready'], 120000);
        await page.raw.tap('#stage');
        await waitForState(page, ['playing']);
        await heardBy(page, 3);
        // A double tap: fullscreen, and no Space reaches the show.
        await page.raw.touchscreen.tap(195, 200);
        await page.raw.touchscreen.tap(195, 200);
        await page.waitFor(() => Boolean(document.fullscreenElement), null, { timeout: 5000 });
        await page.waitFor(() => new Promise((done) => setTimeout(() => done(true), 600)));
        await page.press('KeyK');
        await waitForState(page, ['paused']);
        assert.equal(await screenWidth(page), 320, 'still the title: the double tap was no Space');
        assert.equal(await linkKeys(page), '');
        // One tap, once the wait has told it from a double tap, is Space.
        await page.press('KeyK');
        await waitForState(page, ['playing']);
        await page.raw.touchscreen.tap(195, 200);
        await heardBy(page, Number((await pageState(page)).heard) + 1.5);
        assert.match(await linkKeys(page), /^space@/);
        await page.close();
      });
    }
  });

  describe(`${engine}: the music view`, { skip: (missing ?? missingEngine(engine)) || false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

    test('the button and V show and hide it beside the picture, its scopes and pattern drawn as it plays', async () => {
      const page = await openPage(browser, '?t=22', { width: 1280, height: 800 });
      await startPlaying(page);
      assert.deepEqual(await musicShown(page), { pressed: 'false', width: 0 });
      await page.click('#music-button');
      assert.equal((await musicShown(page)).pressed, 'true');
      await heardBy(page, 23);
      const music = await boxOf(page, 'music');
      const view = await boxOf(page, 'view');
      assert.ok(music.width > 200 && music.x >= view.x + view.width - 1, `the view ${JSON.stringify(view)}, the music ${JSON.stringify(music)}`);
      // The pattern's text and the scopes light part of it; a view never drawn stays black.
      const { lit, file } = await litShare(page, music, 0.02);
      assert.ok(lit >= 0.02, `only ${(lit * 100).toFixed(2)} % of the music view is lit: ${file}`);
      // V goes on to the scopes alone, then to neither, then to the music view again.
      await page.press('KeyV');
      await page.waitFor(() => document.getElementById('music').dataset.view === 'scopes');
      assert.equal((await musicShown(page)).pressed, 'true');
      const scopes = await litShare(page, music, 0.01);
      assert.ok(scopes.lit >= 0.01, `only ${(scopes.lit * 100).toFixed(2)} % of the scopes are lit: ${scopes.file}`);
      await page.press('KeyV');
      await page.waitFor(() => document.getElementById('music-button').getAttribute('aria-pressed') === 'false');
      assert.deepEqual(await musicShown(page), { pressed: 'false', width: 0 });
      await page.press('KeyV');
      assert.equal((await musicShown(page)).pressed, 'true');
      assert.equal((await pageState(page)).underruns, '0');
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    test("paused at a moment, the page's music view is the native program's at that moment, pixel for pixel", async () => {
      // The native program's picture of the moment: the view is its right 480 x 1080.
      const native = mkdtempSync(join(tmpdir(), 'gm-view-'));
      await promisify(execFile)(paths.program, ['--headless', '--from', '50', '--until', '50.02', '--frames', native, '--view', 'music']);
      // A page whose view is 480 x 1080 at one pixel a pixel: its bar's height measured first.
      const probe = await openPage(browser, '?t=50&paused', { width: 1334, height: 1200 });
      await waitForState(probe, ['paused'], 120000);
      const bar = await probe.evaluate(() => document.getElementById('bar').getBoundingClientRect().height);
      await probe.close();
      const page = await openPage(browser, '?t=50&paused', { width: 1334, height: 1080 + Math.ceil(bar) });
      await waitForState(page, ['paused'], 120000);
      const frame = Number((await pageState(page)).frame);
      await page.press('KeyV');
      const box = await boxOf(page, 'music');
      assert.deepEqual([box.width, box.height], [480, 1080], `the view's box ${JSON.stringify(box)}`);
      const png = readPng(join(native, `${String(frame).padStart(6, '0')}.png`));
      // The view may first show a picture asked for while the page laid it out (a busy machine
      // put one up drawn for another size): the one for its box follows.
      let differing = -1;
      let file = '';
      for (const start = Date.now(); differing !== 0 && Date.now() - start < 15000;) {
        let lit;
        ({ lit, file } = await litShare(page, box, 0.02));
        assert.ok(lit >= 0.02, `only ${(lit * 100).toFixed(2)} % of the music view is lit: ${file}`);
        const shown = musicPixels(file, box);
        differing = 0;
        for (let y = 0; y < 1080; ++y) {
          for (let x = 0; x < 480; ++x) {
            const mine = (y * 480 + x) * 4;
            const theirs = (y * png.width + 1440 + x) * 4;
            for (let c = 0; c < 3; ++c) if (shown[mine + c] !== png.rgba[theirs + c]) differing += 1;
          }
        }
      }
      rmSync(native, { recursive: true, force: true });
      assert.equal(differing, 0, `${differing} bytes of the music view differ from the native frame ${frame}'s: ${file}`);
      await page.close();
    });

    test('?t=50&paused: the music view of the moment held is drawn, and after a seek that of the moment landed on', async () => {
      const page = await openPage(browser, '?t=50&paused', { width: 1280, height: 800 });
      await waitForState(page, ['paused'], 120000);
      await page.press('KeyV');
      await page.waitFor(() => document.getElementById('music-button').getAttribute('aria-pressed') === 'true');
      const box = await boxOf(page, 'music');
      const { lit, file } = await litShare(page, box, 0.02);
      assert.ok(lit >= 0.02, `only ${(lit * 100).toFixed(2)} % of the music view is lit: ${file}`);
      // 5 s on, paused again: the pattern there is another one.
      const before = musicPixels(file, box);
      const frame = Number((await pageState(page)).frame);
      await page.press('ArrowRight');
      await page.waitFor((n) => document.documentElement.dataset.state === 'paused' && Number(document.documentElement.dataset.frame) > n + 300, frame, { timeout: 120000 });
      let changed = false;
      for (let attempt = 0; attempt < 40 && !changed; ++attempt) {
        await new Promise((done) => setTimeout(done, 100));
        const after = await litShare(page, box, 0.02);
        changed = after.lit >= 0.02 && !musicPixels(after.file, box).equals(before);
      }
      assert.ok(changed, 'the music view after the seek is the one before it');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  });
}

describe('chromium: the picture and the sound apart', { skip: (missing ?? missingEngine('chromium')) || !engines.includes('chromium') }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser('chromium', { autoplay: true });
  });
  after(async () => browser?.close());

  test('a tab switch, a resize and fullscreen during play leave data-underruns at 0', async () => {
    const page = await openPage(browser, '?t=52');
    await startPlaying(page);
    const at = async () => Number((await pageState(page)).heard);
    await heardBy(page, 52.5);
    // Another tab in front for a second: the sound goes on while no frame is drawn.
    const other = await browser.newPage({ width: 960, height: 760 });
    await other.raw.bringToFront();
    assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    await new Promise((done) => setTimeout(done, 1000));
    await page.raw.bringToFront();
    await other.close();
    await heardBy(page, (await at()) + 0.5);
    // A phone turned on its side, at three display pixels a CSS pixel, and back.
    await page.raw.setViewport({ width: 844, height: 390, deviceScaleFactor: 3 });
    await heardBy(page, (await at()) + 0.5);
    await page.raw.setViewport({ width: 960, height: 760, deviceScaleFactor: 1 });
    await heardBy(page, (await at()) + 0.5);
    await page.press('KeyF');
    await page.waitFor(() => document.fullscreenElement !== null);
    await heardBy(page, (await at()) + 0.5);
    await page.evaluate(() => document.exitFullscreen());
    await heardBy(page, (await at()) + 0.5);
    const state = await pageState(page);
    assert.equal(state.state, 'playing');
    assert.equal(state.underruns, '0');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a lost WebGL context falls back to the 2-D canvas with the same picture', async () => {
    const page = await openPage(browser, '?t=52&paused');
    await waitForState(page, ['paused'], 60000);
    await page.waitFor(() => document.documentElement.dataset.picture === 'webgl');
    const number = Number((await pageState(page)).frame);
    const folder = mkdtempSync(join(tmpdir(), 'gm-lost-'));
    // The view is drawn by its worker at its next display refresh: a screenshot of it once it
    // shows the picture (a twentieth of it lit, at least).
    const shotOfTheView = async (name) => {
      for (let attempt = 0; ; ++attempt) {
        await page.screenshot(join(folder, name));
        const png = readPng(join(folder, name));
        let lit = 0;
        for (let i = 0; i < png.rgba.length; i += 4) if (png.rgba[i] + png.rgba[i + 1] + png.rgba[i + 2] > 60) lit += 1;
        if (lit > png.width * png.height * 0.05) return png;
        assert.ok(attempt < 100, `the view of ${name} stays blank`);
        await new Promise((done) => setTimeout(done, 100));
      }
    };
    try {
      const webgl = await shotOfTheView('webgl.png');
      // The GPU process ends, as when a driver resets: every WebGL context is lost.
      const cdp = await browser.raw.target().createCDPSession();
      await cdp.send('Browser.crashGpuProcess');
      await page.waitFor(() => document.documentElement.dataset.picture === '2d', null, { timeout: 30000 });
      // #screen too loses its contents with the GPU, until the browser gives its canvas back.
      await page.waitFor(() => {
        const screen = document.getElementById('screen');
        return screen.getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255;
      }, null, { timeout: 30000 });
      assert.equal(await differenceFromNative(page, number), -1);
      // The view shows the same picture, scaled sharp by the 2-D canvas: the two scalings agree
      // but for the rounding of the pixels on a border.
      const canvas = await shotOfTheView('2d.png');
      let total = 0;
      for (let i = 0; i < webgl.rgba.length; i += 4) {
        for (let c = 0; c < 3; ++c) total += Math.abs(webgl.rgba[i + c] - canvas.rgba[i + c]);
      }
      const mean = total / (webgl.rgba.length * 0.75);
      assert.ok(mean < 3, `the two views differ by ${mean.toFixed(2)} levels on average`);
      assert.deepEqual(page.problems, []);
    } finally {
      if (process.env.GM_KEEP_SHOTS) console.log(`screenshots kept in ${folder}`);
      else rmSync(folder, { recursive: true, force: true });
      await page.close();
    }
  });
});
