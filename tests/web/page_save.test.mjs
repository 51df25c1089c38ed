// The save panel in one browser engine (GM_BROWSER): the files saved from the page against the
// native program's for the same run and range. The sound (WAV), the stems (in a ZIP) and the FM
// logs (VGM and DRO) are the native program's byte for byte, for a link with keys and after the
// viewer's own keys and moves (the run as the share link has it); the picture on screen is the
// native program's screenshot of that frame at that size; the video has the streams, the size,
// the frames, the rate and the length of the native program's --record of the same range, and its
// frame near 5 s is within 40 dB PSNR of the native frame (the same sharp scaling, losslessly
// recorded). A cancelled or closed save, or one whose encoder fails, leaves no download and the
// show playing; an empty range or one past the run's end is refused with the reason; the dialog
// works from the keyboard alone and axe-core finds nothing in it; and (Chromium) a page kept for
// offline saves with the network gone. WebKit here makes no video: the panel says why, and saves
// the rest.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { inflateRawSync } from 'node:zlib';

import { readLink } from '../../host/web/page/links.js';
import { missingBuild, paths, waitForState } from './browser.mjs';
import { launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const engine = process.env.GM_BROWSER || 'chromium';
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const screenshotAt = process.env.GM_SCREENSHOT_AT || join(root, 'build/release/tests/screenshot-at');
const axeScript = join(root, 'node_modules/axe-core/axe.min.js');
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];
const VGA_HZ = 125875 / 1796;
const run = promisify(execFile);

// Why these tests cannot run here, or null; in CI a failure.
function missingHere() {
  const missing = missingBuild('page', 'program') ?? missingEngine(engine);
  if (missing) return missing;
  for (const [what, path] of [['screenshot-at', screenshotAt], ['axe-core', axeScript]]) {
    if (existsSync(path)) continue;
    const why = `${what} is missing at ${path} (bash tools/setup.sh test builds it)`;
    if (process.env.CI === 'true') throw new Error(why);
    return why;
  }
  for (const tool of ['ffmpeg', 'ffprobe']) {
    try {
      execFileSync(tool, ['-version'], { stdio: 'ignore' });
    } catch {
      const why = `${tool} is not installed (apt-get install ffmpeg)`;
      if (process.env.CI === 'true') throw new Error(why);
      return why;
    }
  }
  return null;
}
const unable = missingHere();
const video = engine !== 'webkit'; // WebKitGTK's video encoder stops the page when asked (save_files.js)

let server;
let folder; // the native program's files, and the downloads
before(async () => {
  if (unable) return;
  server = await serveFolder(paths.page);
  folder = mkdtempSync(join(tmpdir(), 'gm-save-'));
});
after(async () => {
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// --- the native program's files --------------------------------------------------------------

let nativeCount = 0;
// The native program's file (or folder) of `option` for the run with `keys` from `from` to `until`
// (null: to its own end).
async function native(option, name, { keys = '', from = 0, until = null, extra = [] } = {}) {
  const out = join(folder, `native-${++nativeCount}-${name}`);
  const args = ['--headless', ...(keys ? ['--keys', keys] : []), ...(from > 0 ? ['--from', String(from)] : []),
                ...(until !== null ? ['--until', String(until)] : []), option, out, ...extra];
  await run(paths.program, args, { maxBuffer: 16 << 20 });
  return out;
}

// The stored entries of a ZIP (each stem stored as it is), by name.
function unzipped(file) {
  const bytes = readFileSync(file);
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const entries = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const files = {};
  for (let i = 0; i < entries; ++i) {
    const method = bytes.readUInt16LE(at + 10);
    const size = bytes.readUInt32LE(at + 20);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extra = bytes.readUInt16LE(at + 30);
    const comment = bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.toString('utf8', at + 46, at + 46 + nameLength);
    const data = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const body = bytes.subarray(data, data + size);
    files[name] = method === 0 ? body : inflateRawSync(body);
    at += 46 + nameLength + extra + comment;
  }
  return files;
}

// What ffprobe says of a video's streams; `count` decodes every frame to count them.
async function probe(file) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels:format=duration', '-of', 'json', file],
  { maxBuffer: 16 << 20 });
  const { streams, format } = JSON.parse(stdout);
  return { video: streams.find((s) => s.codec_type === 'video'), audio: streams.find((s) => s.codec_type === 'audio'),
           duration: Number(format.duration) };
}

// Frame `n` of a video (counted from 0) as YUV 4:2:0, and the PSNR of two such frames.
async function frameOf(file, n, out) {
  await run('ffmpeg', ['-v', 'error', '-y', '-i', file, '-vf', `select=eq(n\\,${n})`, '-frames:v', '1',
                       '-pix_fmt', 'yuv420p', '-f', 'rawvideo', out]);
  return out;
}
async function psnr(a, b, width, height) {
  const raw = ['-s', `${width}x${height}`, '-pix_fmt', 'yuv420p', '-f', 'rawvideo'];
  const { stderr } = await run('ffmpeg', ['-v', 'info', ...raw, '-i', a, ...raw, '-i', b, '-lavfi', 'psnr', '-f', 'null', '-']);
  const match = /average:([0-9.]+|inf)/.exec(stderr);
  assert.ok(match, stderr);
  return match[1] === 'inf' ? Infinity : Number(match[1]);
}

// --- the page --------------------------------------------------------------------------------

async function openPage(browser, query = '') {
  const page = await browser.newPage({ width: 1280, height: 800 });
  await page.goto(new URL(query, server.url).href);
  await page.waitFor(() => Number(document.documentElement.dataset.length) > 0, null, { timeout: 120000 });
  return page;
}

const pageData = (page) => page.evaluate(() => ({ ...document.documentElement.dataset }));

async function openDialog(page) {
  await page.click('#save');
  await page.waitFor(() => document.getElementById('save-dialog').open &&
                     !document.getElementById('save-note').textContent.startsWith('asking'), null, { timeout: 30000 });
}

// The choice and the range set in the dialog, as a viewer would leave them.
function choose(page, what, from = null, until = null) {
  return page.evaluate((w, f, u) => {
    const select = document.getElementById('save-what');
    select.value = w;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    if (f !== null) document.getElementById('save-from').value = String(f);
    if (u !== null) document.getElementById('save-until').value = String(u);
  }, what, from, until);
}

// Until the save ends: its state and what the dialog says.
function saveEnded(page, timeout = 300000) {
  return page.waitFor(() => ['saved', 'failed', 'refused'].includes(document.documentElement.dataset.saveState) && {
    state: document.documentElement.dataset.saveState, name: document.documentElement.dataset.saved,
    status: document.getElementById('save-status').textContent, why: document.getElementById('save-why').textContent,
  }, null, { timeout, polling: 200 });
}

// The downloaded file `name`, once whole (no browser's partial file beside it), moved out of the
// downloads so that a later save of the same name is its own.
async function downloaded(page, name, timeout = 60000) {
  const start = Date.now();
  for (;;) {
    const files = existsSync(page.downloads) ? readdirSync(page.downloads) : [];
    const partial = files.some((f) => f.includes('gravel-moon') && (f.endsWith('.crdownload') || f.endsWith('.part')));
    if (files.includes(name) && !partial) {
      const file = join(page.downloads, name);
      const size = statSync(file).size;
      await new Promise((wake) => setTimeout(wake, 200));
      if (statSync(file).size === size) {
        const kept = join(folder, `page-${Date.now()}-${name}`);
        execFileSync('mv', [file, kept]);
        return kept;
      }
    }
    if (Date.now() - start > timeout) throw new Error(`${name} did not arrive in ${page.downloads}: ${files.join(', ')}`);
    await new Promise((wake) => setTimeout(wake, 100));
  }
}

// A save from the open dialog, to its file.
async function save(page, what, from, until) {
  await choose(page, what, from, until);
  await page.click('#save-start');
  const ended = await saveEnded(page);
  assert.equal(ended.state, 'saved', `${what} ${from}-${until}: ${ended.why}`);
  return downloaded(page, ended.name);
}

const newBrowser = () => launchBrowser(engine, { autoplay: true, downloads: mkdtempSync(join(tmpdir(), 'gm-dl-')) });
// The downloads a page left (none once each was taken; WebKit's go in its home folder).
const leftDownloads = (page) => (existsSync(page.downloads) ? readdirSync(page.downloads) : []).filter((f) => f.includes('gravel-moon'));

async function playing(page) {
  await waitForState(page, ['ready', 'playing'], 120000);
  await page.click('#start');
  await waitForState(page, ['playing']);
}

// The show plays on: its frame moves.
async function playsOn(page) {
  const before = Number((await pageData(page)).frame);
  await page.waitFor((f) => Number(document.documentElement.dataset.frame) > f + 20, before, { timeout: 30000 });
  assert.equal((await pageData(page)).state, 'playing');
}

async function axeViolations(page) {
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

describe(`${engine}: the save panel`, { skip: unable ?? false }, () => {
  let browser;
  before(async () => {
    browser = await newBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('the sound, the stems and the FM logs of a range are the native program\'s byte for byte, for a link with keys too', async () => {
    const cases = [
      { query: '', what: 'wav', option: '--wav', until: 115.029, name: 'gravel-moon.wav', whole: true },
      { query: '?keys=space@5', keys: 'space@5', what: 'wav', option: '--wav', from: 10, until: 20.5, name: 'gravel-moon-10.0-20.5s.wav' },
      { query: '?keys=space@5', keys: 'space@5', what: 'stems', option: '--stems', from: 3, until: 9.25, name: 'gravel-moon-stems-3.0-9.25s.zip' },
      { query: '?keys=space@5', keys: 'space@5', what: 'vgm', option: '--capture-fm', from: 10, until: 20.5, name: 'gravel-moon-10.0-20.5s.vgm' },
      { query: '?keys=space@5', keys: 'space@5', what: 'dro', option: '--capture-fm', from: 10, until: 20.5, name: 'gravel-moon-10.0-20.5s.dro' },
      { query: '', what: 'vgm', option: '--capture-fm', until: 115.029, name: 'gravel-moon.vgm', whole: true },
    ];
    // One page at a time (a page in the background is not clicked), each link's cases in turn.
    for (const query of [...new Set(cases.map((c) => c.query))]) {
      const page = await openPage(browser, query);
      await openDialog(page);
      for (const c of cases.filter((one) => one.query === query)) {
        const file = await save(page, c.what, c.from ?? 0, c.until);
        assert.ok(file.endsWith(c.name), `${file} is not named ${c.name}`);
        const extension = c.name.slice(c.name.lastIndexOf('.'));
        const expected = await native(c.option, c.what === 'stems' ? 'stems' : `file${extension}`,
                                      { keys: c.keys, from: c.from ?? 0, until: c.whole ? null : c.until });
        if (c.what === 'stems') {
          const stems = unzipped(file);
          assert.deepEqual(Object.keys(stems).sort(), readdirSync(expected).sort(), 'the stems of the channels that sound');
          for (const [name, bytes] of Object.entries(stems)) {
            assert.ok(bytes.equals(readFileSync(join(expected, name))), `${c.name}: ${name} differs from the native stem`);
          }
        } else {
          assert.ok(readFileSync(file).equals(readFileSync(expected)), `${c.name} differs from the native program's`);
        }
      }
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  test('after the viewer\'s keys and moves the sound saved is the run the share link has', async () => {
    const page = await openPage(browser, '?keys=space@5');
    await playing(page);
    const heard = (t) => page.waitFor((at) => Number(document.documentElement.dataset.heard) >= at, t, { timeout: 60000 });
    const landed = async (test) => {
      await page.waitFor(test, null, { timeout: 60000 });
      await waitForState(page, ['playing']);
    };
    await heard(2);
    await page.press('ArrowRight'); // 5 s on, past the link's key
    await landed(() => Number(document.documentElement.dataset.time) >= 7);
    await heard(9);
    await page.press('ArrowLeft'); // 5 s back, before it
    await landed(() => Number(document.documentElement.dataset.time) < 5);
    await heard(6);
    await page.press('Space'); // the viewer's own key, after the link's
    await heard(7);
    await page.press('ArrowRight'); // on again: the key before the moment stays
    await landed(() => Number(document.documentElement.dataset.time) >= 11);
    await heard(12.5);
    await page.press('KeyK');
    await waitForState(page, ['paused']);
    await page.press('KeyS');
    const link = await page.waitFor(() => document.documentElement.dataset.shared, null, { timeout: 10000 });
    const { keys } = readLink(new URL(link).search);
    assert.ok(keys.startsWith('space@5,') && keys.split(',').length === 2, `the link's key and the viewer's: ${keys}`);
    await openDialog(page);
    const file = await save(page, 'wav', 2, 14);
    const expected = await native('--wav', 'moves.wav', { keys, from: 2, until: 14 });
    assert.ok(readFileSync(file).equals(readFileSync(expected)), `the WAV of the run with ${keys} differs`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('the picture on screen is the native program\'s screenshot of that frame at that size', async () => {
    const page = await openPage(browser, '?t=72.5&paused');
    await waitForState(page, ['paused'], 120000);
    const { frame } = await pageData(page);
    const size = await page.evaluate(() => {
      const view = document.getElementById('view');
      return [Math.round(view.clientWidth * devicePixelRatio), Math.round(view.clientHeight * devicePixelRatio)];
    });
    await openDialog(page);
    const file = await save(page, 'png', null, null);
    assert.ok(file.endsWith(`gravel-moon-frame-${frame}.png`), file);
    const expected = join(folder, 'native-72.5.png');
    await run(screenshotAt, ['72.5', '', String(size[0]), String(size[1]), expected]);
    assert.ok(readFileSync(file).equals(readFileSync(expected)), 'the picture differs from the native screenshot');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test(video ? 'the video has the native recording\'s streams, size, frames, rate and length, and its frame near 5 s is within 40 dB of the native one'
    : 'without video the panel says why, and offers none', async () => {
    const page = await openPage(browser);
    await openDialog(page);
    const offered = await page.evaluate(() => ({
      note: document.getElementById('save-note').textContent,
      noVideo: document.getElementById('save-no-video').hidden ? null : document.getElementById('save-no-video').textContent,
      choice: document.getElementById('save-what').value,
      disabled: [...document.getElementById('save-what').options].filter((o) => o.disabled).map((o) => o.value),
    }));
    if (!video) {
      assert.match(offered.noVideo, /^No video here: this browser \(WebKitGTK\) stops the page when its video encoder is asked.*Sound, stems, FM logs and the picture still save\.$/);
      assert.deepEqual(offered.disabled, ['video', 'music']);
      assert.equal(offered.choice, 'wav');
      await page.close();
      return;
    }
    assert.match(offered.note, /^Makes an (MP4 file: H\.264|WebM file: VP9) video, 1440 × 1080/);
    assert.deepEqual(offered.disabled, []);
    assert.equal(offered.noVideo, null);
    const until = 8;
    const file = await save(page, 'video', 0, until);
    assert.match(file, /gravel-moon-0\.0-8\.0s\.(mp4|webm)$/);
    const lossless = await native('--record', 'lossless.mkv', { until, extra: ['--record-quality', '0'] });
    const [saved, recorded] = await Promise.all([probe(file), probe(lossless)]);
    assert.match(saved.video.codec_name, /^(h264|vp9)$/);
    assert.match(saved.audio.codec_name, /^(aac|opus)$/);
    assert.deepEqual([saved.video.width, saved.video.height], [1440, 1080]);
    assert.equal(Number(saved.audio.sample_rate), 48000);
    assert.equal(saved.audio.channels, 1);
    assert.equal(Number(saved.video.nb_read_frames), Number(recorded.video.nb_read_frames), 'every frame of the range');
    assert.ok(Math.abs(saved.duration - until) < 0.05, `duration ${saved.duration}`);
    const rate = Number(saved.video.nb_read_frames) / saved.duration;
    assert.ok(Math.abs(rate - VGA_HZ) < 0.01 * VGA_HZ, `${rate} frames a second`);
    const n = Math.round(5 * VGA_HZ);
    const quality = await psnr(await frameOf(file, n, join(folder, 'page.yuv')),
                               await frameOf(lossless, n, join(folder, 'native.yuv')), 1440, 1080);
    assert.ok(quality >= 40, `frame ${n}: ${quality} dB PSNR against the native frame`);

    // With the music view: 1920 x 1080, the same frames.
    const music = await save(page, 'music', 0, 3);
    assert.match(music, /gravel-moon-music-view-0\.0-3\.0s\.(mp4|webm)$/);
    const musicLossless = await native('--record', 'music.mkv', { until: 3, extra: ['--record-quality', '0', '--view', 'music'] });
    const [savedMusic, recordedMusic] = await Promise.all([probe(music), probe(musicLossless)]);
    assert.deepEqual([savedMusic.video.width, savedMusic.video.height], [1920, 1080]);
    assert.equal(Number(savedMusic.video.nb_read_frames), Number(recordedMusic.video.nb_read_frames));
    const musicQuality = await psnr(await frameOf(music, 150, join(folder, 'page-music.yuv')),
                                    await frameOf(musicLossless, 150, join(folder, 'native-music.yuv')), 1920, 1080);
    assert.ok(musicQuality >= 30, `the music view's frame 150: ${musicQuality} dB PSNR against the native frame`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('cancel and closing the dialog mid-save leave no download, and the show plays on', async () => {
    const page = await openPage(browser);
    await playing(page);
    const what = video ? 'video' : 'stems';
    for (const stop of ['cancel', 'Escape']) {
      await openDialog(page);
      await choose(page, what, 0, 100);
      await page.click('#save-start');
      await page.waitFor(() => / s of /.test(document.getElementById('save-status').textContent), null, { timeout: 60000 });
      assert.equal((await pageData(page)).saveState, 'saving');
      if (page.raw) {
        const bar = await page.raw.$('::-p-aria([name="saving"][role="progressbar"])');
        assert.equal(await bar?.evaluate((e) => e.id), 'save-progress');
      }
      if (stop === 'cancel') await page.click('#save-cancel');
      else await page.press('Escape');
      await page.waitFor(() => !document.getElementById('save-dialog').open, null, { timeout: 10000 });
      assert.equal((await pageData(page)).saveState, 'cancelled', stop);
      await playsOn(page);
      await new Promise((wake) => setTimeout(wake, 2000));
      assert.deepEqual(leftDownloads(page), [], `after ${stop}`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a range that is empty or past the run\'s end is refused with the reason, and nothing is saved', async () => {
    const page = await openPage(browser);
    await openDialog(page);
    const cases = [
      ['wav', '20', '10', /^the range is empty: "until" must be later than "from"$/, 'save-until'],
      ['wav', '5', '5', /^the range is empty/, 'save-until'],
      ['stems', '10', '200', /^the run ends at 115\.029 s: "until" can be at most that$/, 'save-until'],
      ['vgm', '120', '130', /^the run ends at 115\.029 s, before "from"$/, 'save-from'],
      ['dro', '', '10', /^"from" must be a number of seconds from 0 on$/, 'save-from'],
    ];
    for (const [what, from, until, reason, field] of cases) {
      await choose(page, what, from, until);
      await page.click('#save-start');
      const ended = await saveEnded(page, 10000);
      assert.equal(ended.state, 'refused', `${what} ${from}-${until}`);
      assert.match(ended.why, reason);
      assert.equal(await page.evaluate((id) => document.getElementById(id).getAttribute('aria-invalid'), field), 'true');
    }
    await new Promise((wake) => setTimeout(wake, 1000));
    assert.deepEqual(leftDownloads(page), []);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('with the keyboard alone it opens (D), saves and closes, and axe-core finds nothing in it', async () => {
    const page = await openPage(browser);
    await waitForState(page, ['ready'], 120000);
    await page.press('KeyD');
    await page.waitFor(() => document.getElementById('save-dialog').open && document.activeElement.id === 'save-what' &&
                       !document.getElementById('save-note').textContent.startsWith('asking'), null, { timeout: 30000 });
    assert.deepEqual(await axeViolations(page), [], 'the dialog open');
    // The names a screen reader hears (Chromium and Firefox: by puppeteer's accessibility query).
    if (page.raw) {
      for (const [selector, id] of [['::-p-aria([name="save"][role="dialog"])', 'save-dialog'],
        ['::-p-aria([name="what"][role="combobox"])', 'save-what'], ['::-p-aria([name="from"][role="spinbutton"])', 'save-from'],
        ['::-p-aria([name="until"][role="spinbutton"])', 'save-until'], ['::-p-aria([name="cancel"][role="button"])', 'save-cancel']]) {
        const handle = await page.raw.$(selector);
        assert.equal(await handle?.evaluate((e) => e.id), id, selector);
      }
      const saves = await page.raw.$$('::-p-aria([name="save"][role="button"])');
      assert.ok((await Promise.all(saves.map((h) => h.evaluate((e) => e.id)))).includes('save-start'));
      const labels = await page.evaluate(() => [...document.getElementById('save-what').options].map((o) => o.textContent));
      assert.deepEqual(labels, ['video', 'video with the music view', 'sound (WAV)', 'stems (ZIP)', 'FM log (VGM)',
                                'FM log (DRO)', 'picture (PNG)']);
    }
    // The choice: two steps down from the video, the first offered here.
    const first = await page.evaluate(() => document.getElementById('save-what').value);
    for (let i = 0; i < (first === 'video' ? 2 : 0); ++i) await page.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.getElementById('save-what').value), 'wav');
    await page.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-from');
    await page.press('Backspace');
    await page.press('Digit1');
    await page.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-until');
    for (let i = 0; i < 8; ++i) await page.press('Backspace');
    await page.press('Digit4');
    await page.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-start');
    await page.press('Enter');
    const ended = await saveEnded(page);
    assert.equal(ended.state, 'saved', ended.why);
    const file = await downloaded(page, 'gravel-moon-1.0-4.0s.wav');
    assert.ok(readFileSync(file).equals(readFileSync(await native('--wav', 'keyboard.wav', { from: 1, until: 4 }))));
    // A refusal is told, and axe-core finds nothing then either.
    await page.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'save-cancel');
    await choose(page, 'wav', '9', '3');
    await page.evaluate(() => document.getElementById('save-start').focus());
    await page.press('Enter');
    await page.waitFor(() => document.documentElement.dataset.saveState === 'refused', null, { timeout: 10000 });
    assert.deepEqual(await axeViolations(page), [], 'a refusal shown');
    // Esc closes it, the focus back on the bar's save button; the show did not start.
    await page.press('Escape');
    await page.waitFor(() => !document.getElementById('save-dialog').open && document.activeElement.id === 'save', null, { timeout: 10000 });
    assert.equal((await pageData(page)).state, 'ready', 'no key of the dialog reached the show or the player');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('an encoder that fails leaves no download, says so, and the show plays on', { skip: engine !== 'chromium' }, async () => {
    const page = await openPage(browser);
    await playing(page);
    await openDialog(page);
    // The saving worker's video encoder, made to fail as a browser's may (its error callback).
    const worker = (await page.raw.workers()).find((w) => w.url().includes('save_worker'));
    assert.ok(worker, 'the saving worker runs');
    await worker.evaluate(() => {
      const Real = self.VideoEncoder;
      self.VideoEncoder = class extends Real {
        constructor(init) {
          super(init);
          this.broken = init.error;
        }
        encode(frame, options) {
          super.encode(frame, options);
          setTimeout(() => this.broken(new DOMException('the test broke it', 'EncodingError')));
        }
      };
    });
    await choose(page, 'video', 0, 20);
    await page.click('#save-start');
    const ended = await saveEnded(page, 60000);
    assert.equal(ended.state, 'failed');
    assert.match(ended.why, /^not saved: the browser's encoder failed: the test broke it$/);
    await playsOn(page);
    await new Promise((wake) => setTimeout(wake, 1000));
    assert.deepEqual(leftDownloads(page), []);
    await page.close();
  });

  test('a page kept for offline saves with the network gone', { skip: engine !== 'chromium' }, async () => {
    const copy = mkdtempSync(join(tmpdir(), 'gm-save-offline-'));
    execFileSync('cp', ['-r', `${paths.page}/.`, copy]);
    const own = await serveFolder(copy); // an origin of its own: its own service worker
    const listed = Object.keys(JSON.parse(readFileSync(join(copy, 'files.json'), 'utf8')).files).length;
    const page = await browser.newPage({ width: 1280, height: 800 });
    try {
      await page.goto(own.url);
      await page.waitFor(async (count) => {
        if (!navigator.serviceWorker.controller) return false;
        const build = document.querySelector('meta[name="gravel-moon-build"]').content;
        return (await (await caches.open(`gravel-moon-${build}`)).keys()).length >= count;
      }, listed, { timeout: 60000 });
      await own.close();
      await page.raw.setOfflineMode(true);
      await page.raw.reload({ waitUntil: 'load' });
      await page.waitFor(() => Number(document.documentElement.dataset.length) > 0, null, { timeout: 120000 });
      await openDialog(page);
      const file = await save(page, 'wav', 30, 31.5);
      assert.ok(readFileSync(file).equals(readFileSync(await native('--wav', 'offline.wav', { from: 30, until: 31.5 }))));
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
      rmSync(copy, { recursive: true, force: true });
    }
  });
});
