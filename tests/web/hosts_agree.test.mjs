// The page and the window, typed the same script of keys, pauses and moves, give the same key
// list: the window's as --save-keys writes it, the page's as its share link (S) has it. The
// script pauses, moves to moments of their own (Home, then 5 s on twice: exact frames, whatever
// the timing of the keys), presses and lets go of Space while held, and plays on, so that where
// Space reaches the show depends on the hosts' rules alone. The window's side is its own session
// test (TheScriptThePageTypesToo in tests/driver/window_player_test.cpp), run here with the
// same X display.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { missingBuild, pageState, paths, waitForState } from './browser.mjs';
import { launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const engine = process.env.GM_BROWSER || 'chromium';
const unable = missingBuild('page', 'nativeTests') ?? missingEngine(engine);
const VGA_FRAMES_PER_SECOND = 125875 / 1796;

let server;
let folder;
before(async () => {
  if (unable) return;
  server = await serveFolder(paths.page);
  folder = mkdtempSync(join(tmpdir(), 'gm-hosts-'));
});
after(async () => {
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The window's key list for the script.
async function windowKeys() {
  const out = join(folder, 'window.keys');
  await promisify(execFile)(paths.nativeTests, ['--gtest_filter=Sessions/WindowPlayer.*/TheScriptThePageTypesToo'],
                            { env: { ...process.env, GM_WINDOW_KEYS_OUT: out }, maxBuffer: 16 << 20 });
  return readFileSync(out, 'utf8');
}

// The page's, typed the same script.
async function pageKeys() {
  const browser = await launchBrowser(engine, { autoplay: true });
  try {
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.goto(server.url);
    await waitForState(page, ['ready'], 120000);
    await page.click('#stage');
    await waitForState(page, ['playing']);
    const heardBy = (s) => page.waitFor((t) => Number(document.documentElement.dataset.heard) >= t, s, { timeout: 60000 });
    const pausedAfter = (t) => page.waitFor((at) => document.documentElement.dataset.state === 'paused' &&
                                            Number(document.documentElement.dataset.time) > at &&
                                            Number(document.documentElement.dataset.time), t, { timeout: 60000 });
    await heardBy(1);
    await page.press('KeyK');
    await waitForState(page, ['paused']);
    await page.press('Home');
    await page.waitFor(() => document.documentElement.dataset.state === 'paused' &&
                       document.documentElement.dataset.frame === '1', null, { timeout: 60000 });
    await page.press('ArrowRight');
    const five = await pausedAfter(4);
    await page.press('ArrowRight');
    const ten = await pausedAfter(five + 4);
    assert.ok(ten < 5 / VGA_FRAMES_PER_SECOND + 10.02, `at ${ten} s`);
    await page.press('Space');
    await page.press('KeyK');
    await waitForState(page, ['playing']);
    await heardBy(11);
    await page.press('KeyK');
    await waitForState(page, ['paused']);
    await page.press('KeyS');
    const shared = await page.waitFor(() => document.documentElement.dataset.shared, null, { timeout: 10000 });
    assert.deepEqual(page.problems, []);
    assert.equal((await pageState(page)).state, 'paused');
    return new URLSearchParams(new URL(shared).search.replace(/\+/g, '%2B')).get('keys') ?? '';
  } finally {
    await browser.close();
  }
}

test(`${engine}: the page and the window typed one script give one key list`, { skip: unable ?? false }, async () => {
  const [window, page] = await Promise.all([windowKeys(), pageKeys()]);
  // The window's list ends with the Esc that ended its session; the page's link names the keys
  // before the frame on screen.
  const entries = (list) => list.split(/,\s*/).map((e) => e.trim()).filter((e) => e && !e.startsWith('esc@'));
  assert.deepEqual(entries(page), entries(window), `window:\n${window}\npage: ${page}`);
  assert.equal(entries(window).length, 1);
  assert.match(entries(window)[0], /^space@10\.[0-9]+\+0\.000001$/);
});
