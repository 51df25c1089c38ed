// engines.mjs in Chromium, Firefox and WebKit (GM_BROWSER picks one; all three without it), on a
// small page of its own: a click starts an AudioContext at the FM chip's rate, and one made
// without a gesture runs only where autoplay is allowed; keys arrive with their codes and values;
// a screenshot shows what the page drew, its canvas too; an uncaught error of the page is told as
// one of its problems (the page's tests hold on to there being none); a closed browser leaves
// no process and nothing in the temporary or the home folder behind. A page that stops answering
// fails the call in seconds, saying what it waited for, and the next page opens in a fresh
// browser. The pages a case leaves open are closed as it ends. A test process that ends without
// closing its browser, or is killed, leaves no process and nothing in its temporary folder
// either, a temporary folder with a long name too.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { homedir, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { encodePng } from '../../tools/png.mjs';
import { readPng } from './browser.mjs';
import { NoAnswer } from './deadline.mjs';
import { DEADLINES, ENGINES, launchBrowser, missingEngine } from './engines.mjs';
import { runFolder, TMPDIR_MOST } from './run_folder.mjs';
import { serveFolder } from './static_server.mjs';

const engines = process.env.GM_BROWSER ? [process.env.GM_BROWSER] : ENGINES;

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><style>
  body { margin: 0; background: #fff; }
  canvas { position: absolute; left: 0; top: 0; width: 100px; height: 100px; }
  button { position: absolute; left: 200px; top: 200px; width: 120px; height: 40px; }
</style></head><body>
<canvas width="100" height="100"></canvas><button id="go">sound</button>
<script>
  const data = document.documentElement.dataset;
  data.keys = '';
  const canvas = document.querySelector('canvas').getContext('2d');
  canvas.fillStyle = '#f00';
  canvas.fillRect(0, 0, 100, 100);
  // A context made without a gesture: it only runs when the browser lets sound autoplay.
  const early = new AudioContext({ sampleRate: 49716 });
  data.early = early.state;
  early.onstatechange = () => { data.early = early.state; };
  document.getElementById('go').addEventListener('click', async (event) => {
    event.target.blur(); // so that Space does not press it again
    const context = new AudioContext({ sampleRate: 49716 });
    data.rate = context.sampleRate;
    context.onstatechange = () => { data.state = context.state; };
    setTimeout(() => { throw new Error('deliberate uncaught error'); });
    await context.resume();
    data.state = context.state;
    // Sound with a Media Session and its artwork, which Chromium writes to a temporary file.
    const tone = context.createOscillator();
    const gain = context.createGain();
    gain.gain.value = 0.01;
    tone.connect(gain).connect(context.destination);
    tone.start();
    navigator.mediaSession.metadata = new MediaMetadata({
      title: 'a tone', artwork: [{ src: 'art.png', sizes: '512x512', type: 'image/png' }],
    });
    navigator.mediaSession.playbackState = 'playing';
    navigator.mediaSession.setActionHandler('pause', () => {});
  });
  addEventListener('keydown', (event) => {
    data.keys += 'down:' + event.code + ':' + JSON.stringify(event.key) + ' ';
  });
  addEventListener('keyup', (event) => { data.keys += 'up:' + event.code + ' '; });
</script></body></html>`;

// A picture of one colour, `size` pixels square.
function plain(size, rgb) {
  const pixels = new Uint8Array(size * size * 3);
  for (let i = 0; i < pixels.length; i += 3) pixels.set(rgb, i);
  return { width: size, height: size, rgb: pixels };
}

// Everything this run starts inherits this variable, so that what other runs on the machine have
// open is not taken for ours.
process.env.GM_ENGINES_TEST = String(process.pid);
const MARK = `GM_ENGINES_TEST=${process.pid}`;

// Live processes started by this run (zombies have no environment), as "pid name".
function processes() {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name) && name !== String(process.pid))) {
    try {
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(MARK)) continue;
      found.push(`${pid} ${readFileSync(`/proc/${pid}/comm`, 'utf8').trim()}`);
    } catch { /* gone meanwhile */ }
  }
  return found;
}

// The temporary folder is this process's own (run_folder.mjs): what is in it besides the test's
// page folder was left by a browser. The home folder is the run's own too: the browsers and their
// helpers start with it, and nothing else uses it. Mesa's shader cache stays the caller's, as
// engines.mjs keeps it.
let folder;
let home;
let server;
const callers = { HOME: process.env.HOME, MESA_SHADER_CACHE_DIR: process.env.MESA_SHADER_CACHE_DIR };
const leftInTemporary = () => readdirSync(runFolder).filter((name) => name !== 'page' && name !== 'home');
before(async () => {
  folder = join(runFolder, 'page');
  home = join(runFolder, 'home');
  mkdirSync(folder);
  mkdirSync(home);
  process.env.MESA_SHADER_CACHE_DIR ||= process.env.XDG_CACHE_HOME || join(homedir(), '.cache');
  process.env.HOME = home;
  writeFileSync(join(folder, 'index.html'), PAGE);
  // Chromium leaves out artwork much smaller than this.
  writeFileSync(join(folder, 'art.png'), encodePng(plain(512, [0, 128, 255])));
  server = await serveFolder(folder);
});
after(async () => {
  await server?.close();
  for (const [name, value] of Object.entries(callers)) {
    if (value === undefined) delete process.env[name];
    else process.env[name] = value;
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

for (const engine of engines) {
  const unable = missingEngine(engine);
  describe(engine, { skip: unable ?? false }, () => {
    for (const autoplay of [false, true]) {
      test(`${autoplay ? 'with' : 'without'} autoplay: sound on a click, keys, a screenshot, the page's errors, nothing left after`, async () => {
        const browser = await launchBrowser(engine, { autoplay });
        let display = null;
        try {
          const page = await browser.newPage({ width: 800, height: 600 });
          display = page.display ?? null;
          await page.goto(server.url);
          assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight]), [800, 600]);
          await page.click('#go');
          await page.waitFor(() => document.documentElement.dataset.state === 'running', null, { timeout: 10000 });
          assert.equal((await page.evaluate(() => document.documentElement.dataset.rate)), '49716');
          await page.waitFor((wanted) => document.documentElement.dataset.early === wanted,
                             autoplay ? 'running' : 'suspended', { timeout: 10000 });

          await page.press('Space');
          await page.keyDown('KeyF');
          await page.keyUp('KeyF');
          await page.press('ArrowLeft');
          const keys = await page.waitFor(() => /up:ArrowLeft/.test(document.documentElement.dataset.keys) &&
                                          document.documentElement.dataset.keys);
          assert.equal(keys.trim(), 'down:Space:" " up:Space down:KeyF:"f" up:KeyF down:ArrowLeft:"ArrowLeft" up:ArrowLeft');

          const file = join(folder, `${engine}.png`);
          await page.screenshot(file);
          const shot = readPng(file);
          const at = (x, y) => [...shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3)];
          assert.deepEqual([shot.width, shot.height], [800, 600]);
          assert.deepEqual(at(50, 50), [255, 0, 0], 'the canvas');
          assert.deepEqual(at(400, 400), [255, 255, 255], 'the page');

          await page.evaluate(() => null); // WebKit's page errors come back with a call into the page
          assert.deepEqual(page.problems, ['Error: deliberate uncaught error']);
          await page.close();
        } finally {
          await browser.close();
        }
        assert.deepEqual(processes(), []);
        assert.deepEqual(leftInTemporary(), [], 'left in the temporary folder');
        assert.deepEqual(readdirSync(home, { recursive: true }), [], 'left in the home folder');
        // An X display of our own (none was given) is gone with its socket and lock.
        if (display && !process.env.DISPLAY) {
          const number = display.replace(/^:/, '');
          assert.ok(!existsSync(`/tmp/.X11-unix/X${number}`) && !existsSync(`/tmp/.X${number}-lock`), `display ${display}`);
        }
      });
    }

    test('a page that stops answering fails the call in seconds, and the next page opens in a fresh browser', async () => {
      const deadline = DEADLINES.call;
      DEADLINES.call = 3000;
      const browser = await launchBrowser(engine);
      try {
        const page = await browser.newPage({ width: 800, height: 600 });
        await page.goto(server.url);
        const start = Date.now();
        // The page's own thread busy for good, as in a frozen tab.
        await assert.rejects(page.evaluate(() => { for (;;); }), (error) => error instanceof NoAnswer &&
          /^\w+: evaluate\(\(\) => \{ for \(;;\); \}\): no answer within 3 s; that browser is ended/.test(error.message));
        assert.ok(Date.now() - start < 3000 + 5000, `${Date.now() - start} ms`);
        // Its other calls are not tried, and closing it is done already.
        await assert.rejects(page.waitFor(() => true), /not tried, the browser was ended after an earlier call: .*no answer/);
        await page.close();
        // Nothing is left of that browser (WebKit's display and sound server serve its other pages).
        assert.deepEqual(processes().filter((p) => !/ (pulseaudio|Xvfb)$/.test(p)), []);
        const fresh = await browser.newPage({ width: 800, height: 600 });
        await fresh.goto(server.url);
        assert.equal(await fresh.evaluate(() => 6 * 7), 42);
        await fresh.close();
      } finally {
        DEADLINES.call = deadline;
        await browser.close();
      }
      assert.deepEqual(processes(), []);
      assert.deepEqual(leftInTemporary(), [], 'left in the temporary folder');
    });

    describe('a case that ends with its page still open (as one that fails does)', () => {
      let browser;
      let left;
      before(async () => {
        browser = await launchBrowser(engine);
      });
      after(async () => browser?.close());
      test('leaves a page open', async () => {
        left = await browser.newPage({ width: 800, height: 600 });
        await left.goto(server.url);
      });
      test('the page is closed as the case ends', async () => {
        await assert.rejects(left.evaluate(() => document.title));
        const page = await browser.newPage({ width: 800, height: 600 });
        await page.goto(server.url);
        assert.equal(await page.evaluate(() => 6 * 7), 42);
        await page.close();
      });
    });

    // A temporary folder as long as the sockets in it allow, and a longer one (the tests' own
    // folder then goes to /tmp instead).
    const longest = TMPDIR_MOST;
    for (const [length, ending] of [[longest, 'is killed'], [longest, 'ends without closing its browser'], [longest + 40, 'is killed']]) {
      test(`a test process that ${ending}, its TMPDIR ${length} characters long, leaves nothing`, async () => {
        const base = runFolder.length + 2 <= length ? runFolder : mkdtempSync('/tmp/gm-');
        const given = join(base, 'l'.repeat(length - base.length - 1));
        mkdirSync(given);
        try {
          // It opens a page in a browser of its own, says where its temporary folder is, and then
          // waits to be killed, or exits at once.
          const script = `
            import { runFolder } from ${JSON.stringify(new URL('./run_folder.mjs', import.meta.url).href)};
            import { launchBrowser } from ${JSON.stringify(new URL('./engines.mjs', import.meta.url).href)};
            const browser = await launchBrowser(${JSON.stringify(engine)});
            const page = await browser.newPage({ width: 800, height: 600 });
            await page.goto(${JSON.stringify(server.url)});
            await page.evaluate(() => document.title);
            console.log(runFolder);
            if (${JSON.stringify(ending)} === 'is killed') setInterval(() => {}, 1000);
            else process.exit(0);`;
          const env = { ...process.env, TMPDIR: given };
          delete env.NODE_TEST_CONTEXT; // a script, not a test file
          const child = spawn(process.execPath, ['--input-type=module', '-e', script], { env, stdio: ['ignore', 'pipe', 'pipe'] });
          let output = '';
          child.stdout.on('data', (chunk) => { output += chunk; });
          child.stderr.on('data', (chunk) => { output += chunk; });
          const exited = new Promise((resolve) => child.once('exit', resolve));
          for (let waited = 0; !output.includes('\n') && child.exitCode === null; waited += 100) {
            assert.ok(waited < 60000, `no page opened: ${output}`);
            await new Promise((wake) => setTimeout(wake, 100));
          }
          const childFolder = output.trim().split('\n')[0];
          assert.ok(childFolder.startsWith(length === longest ? given : '/tmp/'), output);
          if (ending === 'is killed') child.kill('SIGKILL');
          await exited;
          // Its guard ends what is left and removes its folder.
          for (let waited = 0; processes().length > 0 || existsSync(childFolder); waited += 100) {
            assert.ok(waited < 20000, `left: ${processes().join(', ')}; ${existsSync(childFolder) ? childFolder : ''}`);
            await new Promise((wake) => setTimeout(wake, 100));
          }
          assert.deepEqual(readdirSync(given), []);
        } finally {
          rmSync(base === runFolder ? given : base, { recursive: true, force: true });
        }
      });
    }
  });
}
