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
// Every call into a browser has a deadline of its own (DEADLINES): one that does not answer in
// time fails with what it was waiting for, and its browser is ended at once; the next page opens
// in a fresh browser, so that the cases after it run as usual. Under node's test runner the pages
// a case leaves open (it failed before closing them) are closed as it ends.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach } from 'node:test';
import { NoAnswer, sourceOf, withDeadline } from './deadline.mjs';
import { endProcessesIn } from './folder_processes.mjs';
import './run_folder.mjs'; // the browsers' folders go in the process's own temporary folder
import { privateFolders } from './service_process.mjs';
import { startSoundServer } from './sound_server.mjs';
import { startDisplay } from './virtual_display.mjs';
import { miniBrowserPath, openWebKitPage, webDriverKey, webKitDriverPath } from './webkit_driver.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

// How long each kind of call may go unanswered, in ms. A wait (waitFor) is many short calls, each
// with the deadline of one call, until its own timeout.
export const DEADLINES = {
  launch: 60000, // a browser started and answering
  page: 30000, // a new page, a page loaded to its load event, a page closed
  call: 20000, // a script run in the page, a key, a click, a screenshot
  raw: 30000, // a call on the engine's own objects (page.raw, browser.raw)
};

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

// The pages open now. A case that fails leaves its pages open, and one still playing would take
// the processor and the sound from the cases after it: they are closed when the case ends.
const openPages = new Set();
if (process.env.NODE_TEST_CONTEXT) {
  afterEach(async () => {
    const left = [...openPages];
    openPages.clear();
    await Promise.allSettled(left.map((page) => page.close()));
  });
}

// `executablePath` and `extraArgs` (Chromium only): another program to start, such as a wrapper
// that pins the browser to one core, and more command-line switches. `downloads` (Chromium and
// Firefox): a folder the pages' downloads go to without asking.
export async function launchBrowser(engine, { autoplay = false, executablePath, extraArgs = [], downloads } = {}) {
  const missing = missingEngine(engine);
  if (missing) throw new Error(missing);
  const browser = new Browser(engine, engine === 'webkit'
    ? () => openWebKit({ autoplay })
    : () => openPuppeteer(engine, { autoplay, executablePath, extraArgs, downloads }));
  await browser.open();
  return browser;
}

// A browser for the tests: the one open now, or, after one stopped answering, a fresh one
// started for the next page. Its pages are Page objects.
class Browser {
  #start;
  #opening = null; // the browser open or starting: a promise of its Live
  #live = null; // the same once it is open
  #closed = false;

  constructor(engine, start) {
    this.engine = engine;
    this.#start = start;
  }

  // The engine's own browser (puppeteer's Browser; none for WebKit), its calls with a deadline.
  get raw() {
    const live = this.#live;
    if (!live?.raw) throw new Error(`${this.engine}: no browser is open (open a page first)`);
    return guardRaw(live.raw, (what, run) => this.call(live, `${this.engine}: ${what}`, DEADLINES.raw, run));
  }

  open() {
    if (this.#closed) return Promise.reject(new Error(`${this.engine}: the browser is closed`));
    if (!this.#opening) {
      const starting = this.#start();
      this.#opening = withDeadline(starting, DEADLINES.launch, `${this.engine}: the browser's start`).then(
        (live) => (this.#live = live),
        (error) => {
          this.#opening = null;
          if (error instanceof NoAnswer) starting.then((late) => late.kill(), () => {});
          throw error;
        });
    }
    return this.#opening;
  }

  async newPage(viewport) {
    const live = await this.open();
    const { width, height, deviceScaleFactor = 1 } = viewport;
    const what = `${this.engine}: a new ${width}×${height} page at scale ${deviceScaleFactor}`;
    const made = await this.call(live, what, DEADLINES.page, () => live.newPage(viewport));
    // In WebKit each page is a browser of its own: a page that does not answer ends only itself.
    const page = new Page(this, made.owner ?? live, made.page ?? made);
    openPages.add(page);
    return page;
  }

  // run() with a deadline of `ms`. On no answer, `owner` (a browser, or a WebKit page) is ended
  // at once and marked lost: its pages' calls fail from then on without waiting, and the next
  // page opens in a fresh browser.
  async call(owner, what, ms, run) {
    if (owner.lost) throw new Error(`${what}: not tried, the browser was ended after an earlier call: ${owner.lost}`);
    try {
      return await withDeadline(run(), ms, what);
    } catch (error) {
      if (!(error instanceof NoAnswer)) throw error;
      error.message += '; that browser is ended, and the next page opens in a fresh one';
      owner.lost = error.message;
      if (this.#live === owner) {
        this.#live = null;
        this.#opening = null;
      }
      await owner.kill();
      throw error;
    }
  }

  async close() {
    if (this.#closed) return;
    this.#closed = true;
    const opening = this.#opening;
    this.#opening = null;
    this.#live = null;
    const live = await opening?.catch(() => null);
    await live?.close();
  }
}

// A page in one of the browsers, every call with its deadline. `problems`: the page's uncaught
// errors, each as "TypeError: what went wrong".
class Page {
  #browser;
  #owner;
  #inner;
  #closed = false;

  constructor(browser, owner, inner) {
    this.#browser = browser;
    this.#owner = owner;
    this.#inner = inner;
    this.engine = browser.engine;
  }

  get problems() { return this.#inner.problems; }
  // The folder the page's downloads go to (Chromium and Firefox: the browser's `downloads`).
  get downloads() { return this.#inner.downloads; }
  // WebKit's X display.
  get display() { return this.#inner.display; }
  // The engine's own page (puppeteer's Page; none for WebKit), its calls with a deadline.
  get raw() {
    const { raw } = this.#inner;
    return raw && guardRaw(raw, (what, run) => this.#call(what, DEADLINES.raw, run));
  }

  #call(what, ms, run) {
    return this.#browser.call(this.#owner, `${this.engine}: ${what}`, ms, run);
  }

  goto(url) { return this.#call(`loading ${url}`, DEADLINES.page, () => this.#inner.goto(url)); }
  evaluate(fn, ...args) {
    return this.#call(`evaluate(${sourceOf(fn)})`, DEADLINES.call, () => this.#inner.evaluate(fn, ...args));
  }

  // Polls fn(arg) in the page every `polling` ms until it is truthy and gives that value; fn
  // throwing counts as not yet. After `timeout` ms it fails with the last value or error.
  async waitFor(fn, arg, { timeout = 30000, polling = 50 } = {}) {
    const expression = `(async () => {
      try {
        const value = await (${fn})(${JSON.stringify(arg ?? null)});
        return value ? { value } : { last: 'value ' + JSON.stringify(value) };
      } catch (error) {
        return { last: 'error ' + error };
      } })()`;
    const start = Date.now();
    for (;;) {
      let polled;
      try {
        polled = await this.#call(`waitFor(${sourceOf(fn)}) after ${((Date.now() - start) / 1000).toFixed(1)} s ` +
          `of its ${timeout / 1000} s`, DEADLINES.call, () => this.#inner.evaluate(expression));
      } catch (error) {
        // WebKit's driver now and then cannot read back a script's result (seen once in some
        // thousands of polls); a poll only reads, so that one counts as not yet.
        if (!/: unknown error: Could not parse script result$/.test(error.message)) throw error;
        polled = { last: `error ${error.message}` };
      }
      if ('value' in polled) return polled.value;
      if (Date.now() - start >= timeout) {
        throw new Error(`${this.engine}: waitFor timed out after ${timeout} ms (last ${polled.last}): ${fn}`);
      }
      await new Promise((wake) => setTimeout(wake, polling));
    }
  }

  click(selector) { return this.#call(`click on ${selector}`, DEADLINES.call, () => this.#inner.click(selector)); }
  keyDown(code) { return this.#call(`key ${code} down`, DEADLINES.call, () => this.#inner.keyDown(code)); }
  keyUp(code) { return this.#call(`key ${code} up`, DEADLINES.call, () => this.#inner.keyUp(code)); }
  press(code) { return this.#call(`key ${code} pressed`, DEADLINES.call, () => this.#inner.press(code)); }
  screenshot(file) { return this.#call('a screenshot', DEADLINES.call, () => this.#inner.screenshot(file)); }
  // WebKit: the whole X screen, and a WebDriver command of the page's session.
  xScreenshot(file) { return this.#call('an X screenshot', DEADLINES.call, async () => this.#inner.xScreenshot(file)); }
  command(method, path, body) {
    return this.#call(`WebDriver ${method} ${path}`, DEADLINES.call, () => this.#inner.command(method, path, body));
  }

  // A page whose browser was ended is closed already.
  async close() {
    openPages.delete(this);
    if (this.#owner.lost || this.#closed) return;
    this.#closed = true;
    await this.#call('closing the page', DEADLINES.page, () => this.#inner.close());
  }
}

// `object` with each of its methods' promises given a deadline through call(what, run); the
// CDP sessions it makes get theirs too. The methods run on `object` itself.
function guardRaw(object, call) {
  return new Proxy(object, {
    get(target, name) {
      const value = Reflect.get(target, name, target);
      if (typeof value !== 'function') return value;
      return (...args) => {
        const result = value.apply(target, args);
        if (typeof result?.then !== 'function') return result;
        const made = call(`${String(name)}(${args.map((a) => sourceOf(typeof a === 'string' ? JSON.stringify(a) : a, 60)).join(', ')})`,
          () => result);
        return name === 'createCDPSession' ? made.then((session) => guardRaw(session, call)) : made;
      };
    },
  });
}

// Each browser keeps everything it writes in a folder of its own, removed when it closes: its
// profile, and its home and temporary folders (Chromium leaves the Media Session's artwork in
// its temporary folder and crash reports in its home; Firefox its caches and a Downloads folder).
// The folder's name is short: Chromium's socket is made in its temporary folder, and a socket's
// path has room for only 107 characters (run_folder.mjs).
async function openPuppeteer(engine, { autoplay, executablePath, extraArgs, downloads }) {
  const { default: puppeteer } = await import('puppeteer-core');
  const folder = mkdtempSync(join(tmpdir(), engine === 'chromium' ? 'cr-' : 'ff-'));
  const profile = join(folder, 'profile');
  const env = { ...process.env, ...privateFolders(folder) };
  const releases = [];
  // puppeteer's own limits: starting, and each protocol message (its default is minutes) a
  // little longer than ours, so that ours is the one that tells.
  const limits = { timeout: DEADLINES.launch, protocolTimeout: DEADLINES.raw + 5000 };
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
        userDataDir: profile, env, ...limits,
      });
      if (downloads) {
        const session = await browser.target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      }
    } else {
      const sound = await soundServer.acquire();
      releases.push(() => soundServer.release());
      browser = await puppeteer.launch({
        browser: 'firefox', executablePath: commandPath('firefox-esr', 'firefox'), headless: true,
        userDataDir: profile, env: { ...env, ...sound.env }, ...limits,
        extraPrefsFirefox: {
          ...(autoplay ? { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 } : {}),
          ...(downloads ? { 'browser.download.folderList': 2, 'browser.download.dir': downloads,
                            'browser.download.useDownloadDir': true,
                            'browser.download.always_ask_before_handling_new_types': false,
                            // the downloads panel would take the page's focus
                            'browser.download.alwaysOpenPanel': false } : {}),
        },
      });
    }
  } catch (error) {
    for (const release of releases) await release();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }

  // puppeteer starts the browser in a process group of its own: ending the group ends it, and
  // what left the group (Chromium's crash handler) is found by its temporary folder.
  const group = browser.process()?.pid;
  const leaving = () => rmSync(folder, { recursive: true, force: true }); // puppeteer ends the browser itself
  process.on('exit', leaving);
  let ended = false;
  const end = async () => {
    if (group) try { process.kill(-group, 'SIGKILL'); } catch { /* already gone */ }
    await endProcessesIn(folder, { now: true });
    if (ended) return;
    ended = true;
    for (const release of releases) await release();
    process.off('exit', leaving);
    rmSync(folder, { recursive: true, force: true });
  };
  return {
    raw: browser, // the puppeteer Browser
    lost: null,
    async newPage({ width, height, deviceScaleFactor = 1 }) {
      const page = await browser.newPage();
      try {
        await page.setViewport({ width, height, deviceScaleFactor });
      } catch (error) {
        await page.close();
        throw new Error(`${engine}: a ${width}×${height} viewport at scale ${deviceScaleFactor} ` +
          `is not supported here: ${error.message}`);
      }
      return new PuppeteerPage(engine, page, downloads);
    },
    // Ended at once, for a browser that does not answer.
    kill: end,
    async close() {
      if (ended) return;
      // A browser that does not close in time is ended with its whole process group.
      let timer;
      await Promise.race([browser.close().catch(() => {}),
        new Promise((resolve) => { timer = setTimeout(resolve, 10000); })]);
      clearTimeout(timer);
      await end();
    },
  };
}

class PuppeteerPage {
  problems = [];

  constructor(engine, page, downloads) {
    this.raw = page;
    this.downloads = downloads ?? null;
    // Each as "TypeError: what went wrong", as WebKit has them: over BiDi (Firefox) the message
    // has the error's name in it already; Chromium's may start "Uncaught (in promise)".
    page.on('pageerror', (error) => this.problems.push((engine === 'firefox' ? error.message : String(error))
      .replace(/^Error: (?=Uncaught )/, '').replace(/^Uncaught (\(in promise\) )?/, '')));
    // Chromium takes KeyboardEvent.code names as they are. Over BiDi puppeteer knows no 'Space'
    // and sends 'Enter' as the keypad's, but passes WebDriver's key values through.
    this.key = engine === 'firefox' ? webDriverKey : (code) => code;
  }

  async goto(url) { await this.raw.goto(url, { waitUntil: 'load', timeout: DEADLINES.page }); }
  evaluate(fn, ...args) { return this.raw.evaluate(fn, ...args); }
  click(selector) { return this.raw.click(selector); }
  keyDown(code) { return this.raw.keyboard.down(this.key(code)); }
  keyUp(code) { return this.raw.keyboard.up(this.key(code)); }
  press(code) { return this.raw.keyboard.press(this.key(code)); }
  async screenshot(file) { await this.raw.screenshot({ path: file }); }
  close() { return this.raw.close(); }
}

// WebKit: each page is a MiniBrowser of its own with its own driver, sharing the X display and
// the sound server; what is ended for a page that does not answer is that page alone.
async function openWebKit({ autoplay }) {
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
  const close = async () => {
    if (closed) return;
    closed = true;
    try {
      // A page that does not close in time is ended.
      await Promise.allSettled([...pages].map((page) => withDeadline(page.close(), DEADLINES.page, 'closing')
        .catch(() => page.kill())));
    } finally {
      await soundServer.release();
      await display.release();
    }
  };
  return {
    raw: null,
    lost: null,
    async newPage({ width, height, deviceScaleFactor = 1 }) {
      if (deviceScaleFactor !== 1) {
        throw new Error(`webkit: deviceScaleFactor ${deviceScaleFactor} is not supported here (only 1)`);
      }
      const page = await openWebKitPage({
        env: sound.env, display: screen.display, width, height, autoplay, onClose: (closing) => pages.delete(closing),
      });
      pages.add(page);
      return { page, owner: page };
    },
    kill: close,
    close,
  };
}
