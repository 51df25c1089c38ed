// What the page's tests share: the builds they need, the page's state as it shows it, its
// #screen canvas and PNG frames read back as RGBA. The browsers are driven through engines.mjs.
// Importing it gives the test process its own temporary folder, gone when it ends (run_folder.mjs).
import './run_folder.mjs';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync, inflateSync } from 'node:zlib';

const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const paths = {
  page: process.env.GM_WEB_PAGE || join(sourceRoot, 'build/web-page'),
  // The page's files as the build gathers them, before they are published under their contents' names.
  pageFiles: process.env.GM_WEB_PAGE_FILES || join(sourceRoot, 'build/web/page-files'),
  nodeEngine: process.env.GM_WEB_NODE_ENGINE || join(sourceRoot, 'build/web/driver/web/engine-checks.js'),
  nativeChecks: process.env.GM_ENGINE_CHECKS || join(sourceRoot, 'build/release/tests/engine-checks'),
  program: process.env.GM_BINARY || join(sourceRoot, 'build/release/gravel-moon'),
  // The native tests, whose window sessions a web test may run beside the page's.
  nativeTests: process.env.GM_TESTS || join(sourceRoot, 'build/release/tests/gm_tests'),
};

// A page file by its plain name: where the build published it (named by its contents) in
// `folder`, which the page's files.json lists.
export function pageFile(name, folder = paths.page) {
  const list = join(folder, 'files.json');
  const published = existsSync(list) ? JSON.parse(readFileSync(list, 'utf8')).files : {};
  return join(folder, published[name] ?? name);
}

// A chip snapshot table's bytes as the engine reads them: the page stores it gzip-compressed.
export function readTable(file) {
  const bytes = readFileSync(file);
  return bytes[0] === 0x1f && bytes[1] === 0x8b ? gunzipSync(bytes) : bytes;
}

// Why the web tests cannot run here, or null. In CI (CI=true) a missing build is a failure: the
// tests must not pass there by being skipped.
export function missingBuild(...needed) {
  for (const name of needed) {
    const path = name === 'page' ? join(paths.page, 'index.html') : paths[name];
    if (existsSync(path)) continue;
    const why = `${path} is not built (bash tools/setup.sh test builds it)`;
    if (process.env.CI === 'true') throw new Error(why);
    return why;
  }
  return null;
}

// Waits until <html data-state> is one of `states`; fails with the page's error line otherwise.
export async function waitForState(page, states, timeout = 30000) {
  await page.waitFor((wanted) => wanted.includes(document.documentElement.dataset.state) ||
                     document.documentElement.dataset.state === 'error', states, { timeout });
  const state = await page.evaluate(() => document.documentElement.dataset.state);
  if (!states.includes(state)) {
    const error = await page.evaluate(() => document.getElementById('error').textContent);
    throw new Error(`page state ${state}: ${error}`);
  }
  return state;
}

export function pageState(page) {
  return page.evaluate(() => ({ ...document.documentElement.dataset }));
}

// The #screen canvas: its size and its RGBA pixels, once it holds the frame on screen (the view
// sends the page that picture when the show comes to hold still: data-screen names it then).
export async function screenPixels(page) {
  await page.waitFor(() => document.documentElement.dataset.screen === document.documentElement.dataset.frame, null, { timeout: 10000 });
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

// An 8-bit PNG (indexed with its palette, grey, RGB or RGBA; not interlaced) as RGBA.
export function readPng(file) {
  const data = readFileSync(file);
  let offset = 8;
  let header = null;
  let palette = null;
  const compressed = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') compressed.push(body);
    else if (type === 'IEND') break;
    offset += 12 + length;
  }
  const { width, height, depth, colour, interlace } = header;
  const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[colour];
  if (depth !== 8 || interlace !== 0 || !channels) throw new Error(`${file}: PNG kind not read here`);
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = up[x];
      const c = x >= channels ? up[x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (colour === 3) palette.copy(rgba, i * 4, rows[i] * 3, rows[i] * 3 + 3);
    else if (colour === 0) rgba.fill(rows[i], i * 4, i * 4 + 3);
    else rows.copy(rgba, i * 4, i * channels, i * channels + 3);
    rgba[i * 4 + 3] = colour === 6 ? rows[i * 4 + 3] : 255;
  }
  return { width, height, rgba };
}
