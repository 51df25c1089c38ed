// The page as a web app that lasts, in Chromium: after one visit its service worker plays it,
// moves in it and opens links to a moment with the network gone; Chromium finds it installable;
// and a redeploy (the folder replaced by another build) is taken up on the next visit, while an
// open page of the older build keeps playing or says that a newer version is here.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { versionPage, readFolder, writePage } from '../../tools/web_versions.mjs';
import { missingBuild, pageState, paths, waitForState } from './browser.mjs';
import { launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const engine = 'chromium';
const skip = missingBuild('page') ?? missingEngine(engine) ?? false;
const NEWER = 'a newer version is here: reload';
const VGA_FRAMES_PER_SECOND = 125875 / 1796;

const folders = [];
function folderOf(page) {
  const folder = mkdtempSync(join(tmpdir(), 'gm-offline-'));
  folders.push(folder);
  if (page) cpSync(page, folder, { recursive: true });
  return folder;
}
// A copy of the built page in a folder that can be replaced, served on a port of its own (an
// origin of its own: its own service worker and caches).
async function served(page = paths.page) {
  const folder = folderOf(page);
  return { folder, server: await serveFolder(folder) };
}

// Another build of the page: the same files with `changed` changed, published as the build does.
function anotherBuild(changed = 'style.css') {
  const files = readFolder(paths.pageFiles);
  files[changed] = Buffer.concat([files[changed], Buffer.from('\n/* another build */\n')]);
  const folder = folderOf(null);
  writePage(folder, versionPage(files));
  return { folder, build: JSON.parse(readFileSync(join(folder, 'files.json'), 'utf8')).build };
}

// The folder's files replaced by another build's, as a deploy does.
function deploy(from, to) {
  rmSync(to, { recursive: true, force: true });
  cpSync(from, to, { recursive: true });
}

const buildOf = (page) => page.evaluate(() => document.querySelector('meta[name="gravel-moon-build"]').content);
// Until the service worker controls the page and its build's cache holds every file it lists.
const keptForOffline = (page) => page.waitFor(async () => {
  if (!navigator.serviceWorker.controller) return false;
  const build = document.querySelector('meta[name="gravel-moon-build"]').content;
  const cache = await caches.open(`gravel-moon-${build}`);
  return (await cache.keys()).length > 10;
}, null, { timeout: 60000 });

async function startPlaying(page) {
  await waitForState(page, ['ready'], 120000);
  await page.click('#stage');
  await waitForState(page, ['playing']);
}

describe(`${engine}: the page as a web app`, { skip }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser(engine, { autoplay: true });
  });
  after(async () => {
    await browser?.close();
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  });

  test('Chromium finds it installable', async () => {
    const { server } = await served();
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.goto(server.url);
    await keptForOffline(page);
    const session = await page.raw.createCDPSession();
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await page.close();
    await server.close();
  });

  test('after one visit it plays, moves and opens a link to a moment with the network gone', async () => {
    const { server } = await served();
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.goto(server.url);
    await keptForOffline(page);
    // No server any more, and the tab offline as well.
    await server.close();
    await page.raw.setOfflineMode(true);
    await page.raw.reload({ waitUntil: 'load' });
    await startPlaying(page);
    await page.waitFor(() => Number(document.documentElement.dataset.heard) >= 1, null, { timeout: 30000 });
    await page.press('ArrowRight');
    await page.waitFor(() => Number(document.documentElement.dataset.time) >= 5, null, { timeout: 30000 });
    await waitForState(page, ['playing']);
    await page.raw.goto(new URL('?t=50&paused', server.url).href, { waitUntil: 'load' });
    await waitForState(page, ['paused'], 120000);
    const state = await pageState(page);
    const frame = Number(state.frame);
    assert.ok(frame >= 50 * VGA_FRAMES_PER_SECOND && frame < 50 * VGA_FRAMES_PER_SECOND + 2, `frame ${frame}`);
    assert.equal(state.chipTable, 'used');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('after a redeploy the next visit plays the new build, and an open older page keeps playing', async () => {
    const { folder, server } = await served();
    const newer = anotherBuild();
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.goto(server.url);
    await keptForOffline(page);
    const older = await buildOf(page);
    assert.notEqual(newer.build, older);
    await startPlaying(page);
    deploy(newer.folder, folder);
    // The page open keeps playing on its own build's files.
    const heard = Number((await pageState(page)).heard);
    await page.waitFor((from) => Number(document.documentElement.dataset.heard) >= from + 2, heard, { timeout: 30000 });
    assert.equal((await pageState(page)).state, 'playing');
    // A reload is the new build, whole; its service worker takes over and removes the older cache.
    await page.raw.reload({ waitUntil: 'load' });
    assert.equal(await buildOf(page), newer.build);
    await startPlaying(page);
    await page.waitFor((build) => caches.keys().then((names) => names.join() === `gravel-moon-${build}`), newer.build,
                       { timeout: 60000 });
    assert.deepEqual(page.problems, []);
    await page.close();
    await server.close();
  });

  test('an open page of the older build that needs a file the host no longer has says a newer version is here', async () => {
    const { folder, server } = await served();
    // Files are named by their contents: only a file changed by the newer build is gone.
    const newer = anotherBuild('audio_worklet.js');
    const page = await browser.newPage({ width: 960, height: 760 });
    await page.goto(server.url);
    await waitForState(page, ['ready'], 120000);
    await keptForOffline(page);
    // The newer build is deployed and its service worker takes over, its cache the only one:
    // the older page's sound worklet, asked for at the first click, is nowhere.
    deploy(newer.folder, folder);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await page.waitFor((build) => caches.keys().then((names) => names.join() === `gravel-moon-${build}`), newer.build,
                       { timeout: 60000 });
    await page.click('#stage');
    await page.waitFor((text) => document.getElementById('error').textContent === text, NEWER, { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.getElementById('message').textContent), NEWER);
    // A click on it reloads: the newer build.
    await page.click('#stage');
    await page.waitFor((build) => document.querySelector('meta[name="gravel-moon-build"]')?.content === build, newer.build,
                       { timeout: 30000 });
    await startPlaying(page);
    await page.close();
    await server.close();
  });
});
