// WebKit for the page's tests: WebKitGTK's WebKitWebDriver runs its MiniBrowser on an X display and
// is driven with plain WebDriver requests over HTTP (node's fetch; no client package). One driver
// takes one session, so each page gets a driver and a session (a MiniBrowser window) of its own.
// WebKit's own screenshot shows canvases black, so screenshots are taken from the X display.
// Each request has a deadline: a driver or a MiniBrowser that does not answer fails it with a
// NoAnswer, and engines.mjs ends that page's driver and all it started.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { NoAnswer } from './deadline.mjs';
import { endProcessesIn } from './folder_processes.mjs';
import { privateFolders, startService } from './service_process.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// How long a request may go unanswered (ms): a session's start (a MiniBrowser started), any other.
const SESSION_DEADLINE = 30000;
const REQUEST_DEADLINE = 20000;

// WebDriver's key values for DOM KeyboardEvent.code names; letters and digits are their character.
// (Firefox takes these too. '\uE007' would be the keypad's Enter there.)
const KEYS = {
  Space: ' ', Escape: '\uE00C', Enter: '\uE006', NumpadEnter: '\uE007',
  Tab: '\uE004', Backspace: '\uE003', Delete: '\uE017',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011', Insert: '\uE016',
  ShiftLeft: '\uE008', ControlLeft: '\uE009', AltLeft: '\uE00A', MetaLeft: '\uE03D',
  ShiftRight: '\uE050', ControlRight: '\uE051', AltRight: '\uE052', MetaRight: '\uE053',
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
  Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/',
};
for (let i = 1; i <= 12; ++i) KEYS[`F${i}`] = String.fromCharCode(0xE030 + i);

export function webDriverKey(code) {
  if (KEYS[code]) return KEYS[code];
  const match = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
  if (match) return match[1] ? match[1].toLowerCase() : match[2];
  throw new Error(`no WebDriver key for KeyboardEvent.code '${code}'`);
}

export function webKitDriverPath() {
  for (const dir of (process.env.PATH || '').split(':').concat('/usr/bin')) {
    if (dir && existsSync(join(dir, 'WebKitWebDriver'))) return join(dir, 'WebKitWebDriver');
  }
  return null;
}

// /usr/lib/<multiarch>/webkit2gtk-4.1/MiniBrowser (Debian ships it with the driver).
export function miniBrowserPath() {
  for (const arch of existsSync('/usr/lib') ? readdirSync('/usr/lib') : []) {
    const path = join('/usr/lib', arch, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(path)) return path;
  }
  return null;
}

// An X screenshot of `display` as a PNG: the whole screen, or the part `crop` = { x, y, width, height }.
export function xScreenshot(display, file, crop = null) {
  const area = crop ? ['-crop', `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, '+repage'] : [];
  // PNG24: plain 8-bit RGB, whatever colours the picture happens to have.
  const env = { ...process.env, DISPLAY: display };
  execFileSync('import', ['-window', 'root', ...area, `PNG24:${file}`], { env, timeout: REQUEST_DEADLINE });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer().once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body, deadline = REQUEST_DEADLINE) {
  let value;
  try {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: method === 'POST' ? JSON.stringify(body ?? {}) : undefined,
      signal: AbortSignal.timeout(deadline),
    });
    ({ value } = await response.json());
    if (!response.ok) throw new Error(`WebKit ${method} ${path}: ${value?.error}: ${value?.message}`);
  } catch (error) {
    if (error.name === 'TimeoutError') throw new NoAnswer(`WebKit ${method} ${path}: no answer within ${deadline / 1000} s`);
    throw error;
  }
  return value;
}

// Starts WebKitWebDriver on a free port with `env` (DISPLAY, PULSE_SERVER); resolves once it answers.
export async function startWebKitDriver(env, { timeout = 10000 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'wk-'));
  const port = await freePort();
  // Its own process group: stopping it also ends a MiniBrowser that a lost session left behind.
  // The MiniBrowser it starts keeps its caches and temporary files in the driver's folder.
  const driver = startService(webKitDriverPath() || 'WebKitWebDriver', [`--port=${port}`], {
    folder, env: { ...process.env, ...privateFolders(folder), ...env },
  });
  driver.child.unref();
  const base = `http://127.0.0.1:${port}`;
  const stop = () => driver.stop();
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      if ((await request(base, 'GET', '/status', null, timeout)).ready) break;
    } catch { /* not listening yet */ }
    if (driver.exited() !== null || Date.now() > deadline) {
      const why = driver.lastLines();
      await stop();
      throw new Error(`WebKitWebDriver did not start (${driver.exited() ?? 'timed out'}): ${why}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  // Ended at once, with all it started (what left its process group too).
  const kill = async () => {
    await endProcessesIn(folder, { now: true });
    await driver.stop({ now: true });
  };
  // The MiniBrowser saves a page's downloads in its home folder.
  return { base, stop, kill, home: join(folder, 'home') };
}

// Opens a MiniBrowser window whose viewport is width×height CSS pixels; resolves to the page.
// onClose(page) is told when the page closes.
export async function openWebKitPage({ env, display, width, height, autoplay = false, onClose = () => {} }) {
  const driver = await startWebKitDriver({ ...env, DISPLAY: display });
  const args = ['--automation'];
  if (autoplay) args.push('--autoplay-policy=allow');
  let session;
  try {
    session = await request(driver.base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowserPath(), args } } },
    }, SESSION_DEADLINE);
  } catch (error) {
    await driver.stop();
    throw error;
  }
  const page = new WebKitPage(driver, session.sessionId, display, onClose);
  try {
    await page.resize(width, height);
  } catch (error) {
    await page.close();
    throw error;
  }
  return page;
}

class WebKitPage {
  raw = null;
  problems = [];
  lost = null; // why it was ended, once a call found it not answering (engines.mjs)

  constructor(driver, id, display, onClose) {
    this.driver = driver;
    this.id = id;
    this.display = display;
    this.onClose = onClose;
  }

  command(method, path, body) {
    return request(this.driver.base, method, `/session/${this.id}${path}`, body);
  }

  // Where the page's downloads go.
  get downloads() { return this.driver.home; }

  // The window is the viewport plus the MiniBrowser's toolbar: measure that and size the window
  // again. The new size can reach the page a moment after the window has it (on a busy machine):
  // the page is asked again for a moment before the window is changed again.
  async resize(width, height) {
    const inner = () => this.evaluate(() => [innerWidth, innerHeight]);
    const right = ([w, h]) => w === width && h === height;
    await this.command('POST', '/window/rect', { width, height });
    let now = await inner();
    for (let tries = 0; tries < 3 && !right(now); ++tries) {
      const rect = await this.command('GET', '/window/rect');
      await this.command('POST', '/window/rect',
        { width: rect.width + width - now[0], height: rect.height + height - now[1] });
      now = await inner();
      for (let look = 0; look < 5 && !right(now); ++look) {
        await new Promise((wake) => setTimeout(wake, 100));
        now = await inner();
      }
    }
    if (right(now)) return;
    const [w, h] = now;
    const why = w > width ? " (the MiniBrowser's toolbar keeps its window at least about 450 pixels wide)" : '';
    throw new Error(`webkit: a ${width}×${height} viewport was asked for, the window gives ${w}×${h}${why}`);
  }

  // A load that WebKit's driver fails with an unknown error and no reason (seen once in some
  // hundreds of loads, of a page that had just shown its error) is tried once more.
  async goto(url) {
    try {
      await this.command('POST', '/url', { url });
    } catch (error) {
      if (!/: unknown error: $/.test(error.message)) throw error;
      await new Promise((wake) => setTimeout(wake, 200));
      await this.command('POST', '/url', { url });
    }
    await this.evaluate(watchProblems);
  }

  // Runs the function source `source` with `args` in the page; its errors and promises come back.
  async #run(source, args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      const drain = () => (window.__engineProblems || []).splice(0);
      const text = (error) => String(error) + (error && error.stack ? '\\n' + error.stack : '');
      new Promise((resolve) => resolve((${source}).apply(null, args))).then(
        (value) => done({ value: value === undefined ? null : value, problems: drain() }),
        (error) => done({ error: text(error), problems: drain() }));`;
    const result = await this.command('POST', '/execute/async', { script, args });
    this.problems.push(...result.problems);
    if ('error' in result) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }

  evaluate(fn, ...args) {
    return this.#run(typeof fn === 'function' ? String(fn) : `() => (${fn})`, args);
  }

  // An element click that WebKit says it could not make (the element not yet there, covered
  // or not yet interactable while the page lays itself out) is tried again for a moment; one it
  // made is never repeated.
  async click(selector, { timeout = 5000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
        await this.command('POST', `/element/${element[ELEMENT]}/click`);
        return;
      } catch (error) {
        const notMade = /: (no such element|stale element reference|element click intercepted|element not interactable):/;
        if (!notMade.test(error.message) || Date.now() > deadline) throw error;
        await new Promise((wake) => setTimeout(wake, 100));
      }
    }
  }

  #keys(...actions) {
    return this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  keyDown(code) { return this.#keys({ type: 'keyDown', value: webDriverKey(code) }); }
  keyUp(code) { return this.#keys({ type: 'keyUp', value: webDriverKey(code) }); }
  press(code) {
    const value = webDriverKey(code);
    return this.#keys({ type: 'keyDown', value }, { type: 'keyUp', value });
  }

  // The viewport as it is on the display, after the page has painted what it last drew. The
  // viewport sits at the bottom right of the window (the toolbar is above it; in fullscreen the
  // toolbar goes and the viewport takes the whole window).
  async screenshot(file) {
    const { inner, outer, screen } = await this.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(() => resolve({
        inner: [innerWidth, innerHeight], outer: [outerWidth, outerHeight], screen: [screen.width, screen.height],
      })));
    }));
    const rect = await this.command('GET', '/window/rect');
    const crop = {
      x: rect.x + outer[0] - inner[0], y: rect.y + outer[1] - inner[1], width: inner[0], height: inner[1],
    };
    if (crop.x + crop.width > screen[0] || crop.y + crop.height > screen[1]) {
      throw new Error(`webkit: the ${inner.join('×')} viewport at ${crop.x},${crop.y} ` +
        `goes past the ${screen.join('×')} X screen, where a screenshot cannot see it`);
    }
    xScreenshot(this.display, file, crop);
  }

  // The whole X screen, the MiniBrowser's toolbar included.
  xScreenshot(file) {
    xScreenshot(this.display, file);
  }

  // Its driver and all it started ended at once, for a page that does not answer (a close that
  // does not end too).
  async kill() {
    const { driver } = this;
    if (!driver) return;
    this.driver = null;
    this.onClose(this);
    await driver.kill();
  }

  async close() {
    if (!this.driver || this.closing) return;
    this.closing = true;
    const { driver } = this;
    try {
      this.problems.push(...await request(driver.base, 'POST', `/session/${this.id}/execute/sync`,
        { script: 'return (window.__engineProblems || []).splice(0)', args: [] }));
      await request(driver.base, 'DELETE', `/session/${this.id}/actions`); // lets go of any held key
    } catch { /* the page is gone already: nothing more to read */ }
    // Ending the session closes the MiniBrowser; the driver ends whatever of it is left.
    await request(driver.base, 'DELETE', `/session/${this.id}`).catch(() => {});
    if (!this.driver) return; // ended meanwhile
    this.driver = null;
    this.onClose(this);
    await driver.stop();
  }
}

// Installed after each load: uncaught errors and rejections, read back with each call into the page.
function watchProblems() {
  if (window.__engineProblems) return;
  window.__engineProblems = [];
  addEventListener('error', (event) => window.__engineProblems.push(event.message || String(event.error)));
  addEventListener('unhandledrejection',
    (event) => window.__engineProblems.push(String(event.reason)));
}
