// One small way to drive the page in Chromium, Firefox and WebKit, so that each test case can run
// in each engine. Chromium and Firefox go through puppeteer-core (Firefox over WebDriver BiDi),
// WebKit through WebKitGTK's WebDriver (webkit_driver.mjs). Firefox and WebKit get a private sound
// server, WebKit an X display too: one of each per test process, shared by the browsers open in it.
// Each browser keeps its profile, home and temporary folders in a folder of its own, removed when
// it closes, so that a run leaves nothing behind.
//   const browser = await launchBrowser('firefox', { autoplay: true });
//   const page = await browser.newPage({ width: 1024, height: 768 });
//   await page.goto(url); await page.click('#start'); await page.press('Space'); ...
//   await browser.close();
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { privateFolders } from './service_process.mjs';
import { startSoundServer } from './sound_server.mjs';
import { startDisplay } from './virtual_display.mjs';
import { miniBrowserPath, openWebKitPage, webDriverKey, webKitDriverPath } from './webkit_driver.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

function commandPath(...names) {
  for (const name of names) {
    for (const dir of (process.env.PATH || '').split(':').concat('/usr/bin')) {
      if (dir && existsSync(join(dir, name))) return join(dir, name);
    }
  }
  return null;
}

// The programs each engine needs here: [what, where it is or null, the Debian package that has it].
function programs(engine) {
  const sound = ['pulseaudio', commandPath('pulseaudio'), 'pulseaudio'];
  switch (engine) {
    case 'chromium': return [['chromium', commandPath('chromium'), 'chromium']];
    case 'firefox': return [['firefox', commandPath('firefox-esr', 'firefox'), 'firefox-esr'], sound];
    case 'webkit': return [
      ['WebKitWebDriver', webKitDriverPath(), 'webkit2gtk-driver'],
      ['MiniBrowser', miniBrowserPath(), 'webkit2gtk-driver'],
      sound,
      ...(process.env.DISPLAY ? [] : [['Xvfb', commandPath('Xvfb'), 'xvfb']]),
      ['import', commandPath('import'), 'imagemagick'],
    ];
    default: throw new Error(`unknown engine '${engine}' (one of ${ENGINES.join(', ')})`);
  }
}

// Why `engine` cannot run here, or null. In CI (CI=true) a missing program is a failure: the
// tests must not pass there by being skipped.
export function missingEngine(engine) {
  for (const [what, path, pkg] of programs(engine)) {
    if (path) continue;
    const why = `${engine}: ${what} is not installed (apt-get install ${pkg})`;
    if (process.env.CI === 'true') throw new Error(why);
    return why;
  }
  return null;
}

// A service started by the first browser that needs it and stopped when the last one closes.
function shared(start) {
  let users = 0;
  let running = null;
  return {
    async acquire() {
      ++users;
      running ??= start();
      try {
        return await running;
      } catch (error) {
        if (--users === 0) running = null;
        throw error;
      }
    },
    async release() {
      if (--users > 0) return;
      const service = running;
      running = null;
      await (await service).stop();
    },
  };
}
const soundServer = shared(() => startSoundServer());
const display = shared(() => startDisplay());

// `executablePath` and `extraArgs` (Chromium only): another program to start, such as a wrapper
// that pins the browser to one core, and more command-line switches.
export async function launchBrowser(engine, { autoplay = false, executablePath, extraArgs = [] } = {}) {
  const missing = missingEngine(engine);
  if (missing) throw new Error(missing);
  if (engine === 'webkit') return launchWebKit({ autoplay });
  return launchPuppeteer(engine, { autoplay, executablePath, extraArgs });
}

// Each browser keeps everything it writes in a folder of its own, removed when it closes: its
// profile, and its home and temporary folders (Chromium leaves the Media Session's artwork in
// its temporary folder and crash reports in its home; Firefox its caches and a Downloads folder).
async function launchPuppeteer(engine, { autoplay, executablePath, extraArgs }) {
  const { default: puppeteer } = await import('puppeteer-core');
  const folder = mkdtempSync(join(tmpdir(), `gm-browser-${engine}-`));
  const profile = join(folder, 'profile');
  const env = { ...process.env, ...privateFolders(folder) };
  const releases = [];
  let browser;
  try {
    if (engine === 'chromium') {
      const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`];
      if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
      if (process.getuid?.() === 0) args.push('--no-sandbox');
      browser = await puppeteer.launch({
        executablePath: executablePath ?? commandPath('chromium'), headless: true, args: [...args, ...extraArgs],
        userDataDir: profile, env,
      });
    } else {
      const sound = await soundServer.acquire();
      releases.push(() => soundServer.release());
      browser = await puppeteer.launch({
        browser: 'firefox', executablePath: commandPath('firefox-esr', 'firefox'), headless: true,
        userDataDir: profile, env: { ...env, ...sound.env },
        extraPrefsFirefox: autoplay ? { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 } : {},
      });
    }
  } catch (error) {
    for (const release of releases) await release();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }

  const child = browser.process();
  const leaving = () => rmSync(folder, { recursive: true, force: true }); // puppeteer ends the browser itself
  process.on('exit', leaving);
  let closed = false;
  return {
    engine,
    raw: browser, // the puppeteer Browser
    async newPage({ width, height, deviceScaleFactor = 1 }) {
      const page = await browser.newPage();
      try {
        await page.setViewport({ width, height, deviceScaleFactor });
      } catch (error) {
        await page.close();
        throw new Error(`${engine}: a ${width}×${height} viewport at scale ${deviceScaleFactor} ` +
          `is not supported here: ${error.message}`);
      }
      return new PuppeteerPage(engine, page);
    },
    async close() {
      if (closed) return;
      closed = true;
      // A browser that does not close in time is ended with its whole process group.
      let timer;
      await Promise.race([browser.close().catch(() => {}),
        new Promise((resolve) => { timer = setTimeout(resolve, 10000); })]);
      clearTimeout(timer);
      if (child?.pid) try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
      for (const release of releases) await release();
      process.off('exit', leaving);
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

class PuppeteerPage {
  problems = [];

  constructor(engine, page) {
    this.raw = page;
    // Each as "TypeError: what went wrong", as WebKit has them: over BiDi (Firefox) the message
    // has the error's name in it already; Chromium's may start "Uncaught (in promise)".
    page.on('pageerror', (error) => this.problems.push((engine === 'firefox' ? error.message : String(error))
      .replace(/^Error: (?=Uncaught )/, '').replace(/^Uncaught (\(in promise\) )?/, '')));
    // Chromium takes KeyboardEvent.code names as they are. Over BiDi puppeteer knows no 'Space'
    // and sends 'Enter' as the keypad's, but passes WebDriver's key values through.
    this.key = engine === 'firefox' ? webDriverKey : (code) => code;
  }

  async goto(url) { await this.raw.goto(url, { waitUntil: 'load' }); }
  evaluate(fn, ...args) { return this.raw.evaluate(fn, ...args); }

  // fn throwing counts as not yet, as in WebKit; the last value or error is told on a timeout.
  async waitFor(fn, arg, { timeout = 30000, polling = 50 } = {}) {
    const call = `(${fn})(${JSON.stringify(arg ?? null)})`;
    let handle;
    try {
      handle = await this.raw.waitForFunction(
        `(async () => { try { const value = await ${call}; return value ? { value } : false; } catch { return false; } })()`,
        { timeout, polling });
    } catch (error) {
      if (error.name !== 'TimeoutError') throw error;
      const last = await this.raw.evaluate(`(async () => {
        try { return 'value ' + JSON.stringify(await ${call}); } catch (error) { return 'error ' + error; } })()`);
      throw new Error(`waitFor timed out after ${timeout} ms (last ${last}): ${fn}`);
    }
    const { value } = await handle.jsonValue();
    await handle.dispose();
    return value;
  }

  click(selector) { return this.raw.click(selector); }
  keyDown(code) { return this.raw.keyboard.down(this.key(code)); }
  keyUp(code) { return this.raw.keyboard.up(this.key(code)); }
  press(code) { return this.raw.keyboard.press(this.key(code)); }
  async screenshot(file) { await this.raw.screenshot({ path: file }); }
  close() { return this.raw.close(); }
}

async function launchWebKit({ autoplay }) {
  const screen = await display.acquire();
  let sound;
  try {
    sound = await soundServer.acquire();
  } catch (error) {
    await display.release();
    throw error;
  }
  const pages = new Set();
  let closed = false;
  return {
    engine: 'webkit',
    async newPage({ width, height, deviceScaleFactor = 1 }) {
      if (deviceScaleFactor !== 1) {
        throw new Error(`webkit: deviceScaleFactor ${deviceScaleFactor} is not supported here (only 1)`);
      }
      const page = await openWebKitPage({
        env: sound.env, display: screen.display, width, height, autoplay, onClose: (closing) => pages.delete(closing),
      });
      pages.add(page);
      return page;
    },
    async close() {
      if (closed) return;
      closed = true;
      try {
        await Promise.allSettled([...pages].map((page) => page.close()));
      } finally {
        await soundServer.release();
        await display.release();
      }
    },
  };
}
