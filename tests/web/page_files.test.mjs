// The built page's files for sharing it and installing it: the icons, the preview and the
// poster, made from the title picture as the native icons are, the manifest, the tags of
// index.html's head that name them, and the licences and sources its help names; and the PNG
// encoder the tools write the pictures with. Node only: reads the page's folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { crc32, inflateSync } from 'node:zlib';

import { encodePng } from '../../tools/png.mjs';
import { missingBuild, paths, readPng } from './browser.mjs';

const nativeIcons = join(dirname(paths.program), 'packaging/icons');

// Why these tests cannot run here (a missing build), or null; under CI=true a failure.
function missing() {
  const why = missingBuild('page', 'nativeChecks', 'program');
  if (why) return why;
  if (existsSync(join(nativeIcons, '32x32/apps/gravel-moon.png'))) return null;
  const icons = `${nativeIcons} holds no icons (the native build draws them)`;
  if (process.env.CI === 'true') throw new Error(icons);
  return icons;
}

// A page file by its plain name, or by the name it is published under where the build renamed
// it (files.json lists those).
function pageFile(name) {
  const list = join(paths.page, 'files.json');
  const published = existsSync(list) ? JSON.parse(readFileSync(list, 'utf8')).files : {};
  return join(paths.page, published[name] ?? name);
}

// The title picture as the native program computes it: { width, height, rgb }.
function titlePicture() {
  const text = execFileSync(paths.nativeChecks, ['title-picture'], { encoding: 'latin1', maxBuffer: 64 << 20 });
  const numbers = text.trim().split(/\s+/);
  assert.equal(numbers[0], 'P3');
  const [width, height] = numbers.slice(1, 3).map(Number);
  return { width, height, rgb: numbers.slice(4).map(Number) };
}

function colourAt(png, x, y) {
  return [...png.rgba.subarray((y * png.width + x) * 4, (y * png.width + x) * 4 + 3)];
}

// Sharp scaling keeps every source pixel's own colour on the output pixel at its middle (each
// source pixel is at least two output pixels across). Checks that for the source rectangle
// (left, top, width, height) shown in the output's rectangle (outLeft, outWidth, outHeight),
// but for the output pixels in the rectangle except (left, top, width, height), if given.
function assertShowsPicture(png, picture, { left, top, width, height }, { outLeft, outWidth, outHeight, except }) {
  const excepted = (ox, oy) => except && ox >= except.left && ox < except.left + except.width &&
    oy >= except.top && oy < except.top + except.height;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = ((top + y) * picture.width + left + x) * 3;
      const want = picture.rgb.slice(i, i + 3);
      const ox = outLeft + Math.floor(((x + 0.5) * outWidth) / width);
      const oy = Math.floor(((y + 0.5) * outHeight) / height);
      if (excepted(ox, oy)) continue;
      assert.deepEqual(colourAt(png, ox, oy), want, `source pixel (${left + x}, ${top + y}) at (${ox}, ${oy})`);
    }
  }
}

// The <meta> and <link> tags of index.html's head, each as its attributes.
function headTags() {
  const html = readFileSync(pageFile('index.html'), 'utf8');
  const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
  return [...head.matchAll(/<(meta|link)\b([^>]*)>/g)].map(([, tag, text]) => ({
    tag,
    ...Object.fromEntries([...text.matchAll(/([\w:-]+)="([^"]*)"/g)].map(([, name, value]) => [name, value])),
  }));
}

function meta(tags, key) {
  const found = tags.filter((t) => t.tag === 'meta' && (t.property === key || t.name === key));
  assert.equal(found.length, 1, `one <meta> ${key}`);
  return found[0].content;
}

// A file of the page's own folder (the content security policy allows only those), as a PNG of
// the size stated ("WxH").
function assertPngOfSize(href, size) {
  assert.match(href, /^[\w.-]+$/, `${href} is a file of the page's folder`);
  assert.ok(existsSync(pageFile(href)), `${href} exists`);
  const png = readPng(pageFile(href));
  assert.equal(`${png.width}x${png.height}`, size, href);
  return png;
}

describe('the page files', () => {
  test('index.html links the icons, the manifest and the preview, each an existing file', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const tags = headTags();
    const links = (rel) => tags.filter((tag) => tag.tag === 'link' && tag.rel === rel);
    assert.deepEqual(links('icon').map((l) => l.sizes).sort(), ['16x16', '32x32']);
    for (const link of [...links('icon'), ...links('apple-touch-icon')]) assertPngOfSize(link.href, link.sizes);
    assert.equal(links('apple-touch-icon')[0].sizes, '180x180');
    assert.deepEqual(links('manifest').map((l) => l.href), ['manifest.webmanifest']);
    assert.ok(existsSync(pageFile('manifest.webmanifest')));

    assert.equal(meta(tags, 'og:title'), 'Gravel Moon');
    assert.equal(meta(tags, 'twitter:title'), 'Gravel Moon');
    assert.ok(meta(tags, 'og:description').length > 20);
    assert.equal(meta(tags, 'twitter:card'), 'summary_large_image');
    assert.equal(meta(tags, 'twitter:image'), meta(tags, 'og:image'));
    assertPngOfSize(meta(tags, 'og:image'), `${meta(tags, 'og:image:width')}x${meta(tags, 'og:image:height')}`);
    assert.equal(meta(tags, 'og:image:width'), '1200');
    assert.equal(meta(tags, 'og:image:height'), '630');
    // The policy still holds everything to the page's own folder; the manifest falls under default-src.
    const policy = tags.find((tag) => tag['http-equiv'] === 'Content-Security-Policy').content;
    assert.match(policy, /(^|; )default-src 'self';/);
    assert.doesNotMatch(policy, /manifest-src/);
  });

  test('the manifest parses and names its icons, existing files of the sizes it states', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const manifest = JSON.parse(readFileSync(pageFile('manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Gravel Moon');
    assert.ok(manifest.short_name.length > 0 && manifest.short_name.length <= 12);
    assert.equal(manifest.start_url, './');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    for (const colour of [manifest.background_color, manifest.theme_color]) {
      assert.match(colour, /^#[0-9a-f]{6}$/i);
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
      assert.ok(r + g + b < 3 * 0x40, `${colour} is dark`);
    }
    assert.deepEqual(manifest.icons.map((icon) => icon.sizes).sort(), ['192x192', '512x512']);
    for (const icon of manifest.icons) {
      assert.equal(icon.type, 'image/png');
      assertPngOfSize(icon.src, icon.sizes);
    }
  });

  test('the square icons are the native icons: the caption square of the title picture, scaled sharp', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    for (const side of [16, 32]) {
      const web = readPng(pageFile(`favicon-${side}.png`));
      const native = readPng(join(nativeIcons, `${side}x${side}/apps/gravel-moon.png`));
      assert.equal(web.width, side);
      assert.ok(web.rgba.equals(native.rgba), `favicon-${side}.png is the native ${side} x ${side} icon`);
    }
    // The caption's square (make_icons.cpp's: 96 x 80 pixels, square at 4:3) fills the large one.
    const square = { left: 108, top: 60, width: 96, height: 80 };
    assertShowsPicture(readPng(pageFile('icon-512.png')), titlePicture(), square, { outLeft: 0, outWidth: 512, outHeight: 512 });
  });

  test('the preview is the caption enlarged to 10 x 12 a pixel in the middle, over the star field at 4:3', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const preview = readPng(pageFile('preview.png'));
    assert.deepEqual([preview.width, preview.height], [1200, 630]);
    const picture = titlePicture();
    assert.deepEqual([picture.width, picture.height], [320, 200]);
    // The caption's rows 96 to 105 and columns 110 to 201, each pixel 10 x 12, in the middle.
    const caption = { left: 110, top: 96, width: 92, height: 10 };
    const box = { left: 140, top: 255, width: 920, height: 120 };
    let lit = 0, litFirst = Infinity, litLast = -1;
    for (let y = box.top; y < box.top + box.height; ++y) {
      for (let x = box.left; x < box.left + box.width; ++x) {
        const sx = caption.left + Math.floor((x - box.left) / 10);
        const sy = caption.top + Math.floor((y - box.top) / 12);
        const i = (sy * picture.width + sx) * 3;
        const colour = colourAt(preview, x, y);
        const want = picture.rgb.slice(i, i + 3);
        if (colour.some((c, k) => c !== want[k])) assert.deepEqual(colour, want, `caption pixel (${sx}, ${sy}) at (${x}, ${y})`);
        if (colour.some((c) => c > 0)) {
          ++lit;
          litFirst = Math.min(litFirst, x);
          litLast = Math.max(litLast, x);
        }
      }
    }
    // The name is large: its letters span more than two thirds of the width, and hold nearly
    // all the picture's light (the stars are small beside it).
    assert.ok(lit > 0.25 * box.width * box.height, `${lit} of the box's pixels lit`);
    assert.ok(litLast - litFirst + 1 > 800, `the name spans ${litFirst} to ${litLast}`);
    let litAll = 0;
    for (let i = 0; i < preview.rgba.length; i += 4) if (preview.rgba[i] + preview.rgba[i + 1] + preview.rgba[i + 2] > 0) ++litAll;
    assert.ok(lit > 0.9 * litAll, `${lit} of ${litAll} lit pixels are the name's`);
    // Elsewhere the title's rows 30 to 169 fill the width at 4:3, 3.75 x 4.5 a pixel.
    assertShowsPicture(preview, picture, { left: 0, top: 30, width: 320, height: 140 },
      { outLeft: 0, outWidth: 1200, outHeight: 630, except: box });
  });

  test('the poster is the title picture with each pixel 2 x 2', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const poster = readPng(pageFile('poster.png'));
    assert.deepEqual([poster.width, poster.height], [640, 400]);
    const picture = titlePicture();
    for (let y = 0; y < 400; ++y) {
      for (let x = 0; x < 640; ++x) {
        const i = ((y >> 1) * picture.width + (x >> 1)) * 3;
        const colour = colourAt(poster, x, y);
        const want = picture.rgb.slice(i, i + 3);
        if (colour.some((c, k) => c !== want[k])) assert.deepEqual(colour, want, `(${x}, ${y})`);
      }
    }
  });

  test('the build wrote the preview and the poster as the tool makes them from the native title picture, byte for byte', async (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const { POSTER, PREVIEW, enlarged, previewPicture } = await import('../../tools/web_icons.mjs');
    const picture = titlePicture();
    const title = { ...picture, rgb: Uint8Array.from(picture.rgb) };
    assert.ok(readFileSync(pageFile(PREVIEW.file)).equals(encodePng(previewPicture(title))), PREVIEW.file);
    assert.ok(readFileSync(pageFile(POSTER.file)).equals(encodePng(enlarged(title, POSTER.scale, POSTER.scale))), POSTER.file);
  });

  test('the help names the licences and where the sources are', (t) => {
    const why = missing();
    if (why) return t.skip(why);
    const html = readFileSync(pageFile('index.html'), 'utf8');
    const help = html.match(/<div id="help"[^>]*>([\s\S]*?)<\/div>/)[1];
    const text = help.replace(/<[^>]+>/g, '').replace(/\s+/g, ' ');
    assert.match(text, /GPL-2\.0-or-later/);
    assert.match(text, /Nuked OPL3 core.{0,150}LGPL-2\.1-or-later/);
    assert.match(text, /src\/nukedopl\.c of Debian's adplug source package 2\.3\.3\+dfsg-2/);
    assert.match(help, /href="https:\/\/sources\.debian\.org\/src\/adplug\/2\.3\.3\+dfsg-2\/src\/"/);
    assert.match(text, /source of the rest of this page is the Gravel Moon source tree it was built from/);
  });
});

describe('the PNG encoder', () => {
  const picture = (width, height, colourAt) => {
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) rgb.set(colourAt(x, y), (y * width + x) * 3);
    return { width, height, rgb };
  };
  let seed = 1;
  const noise = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24;
  // Between them, rows that each of the five filters suits best.
  const cases = {
    'one pixel': picture(1, 1, () => [12, 200, 7]),
    'flat colour': picture(9, 4, () => [0, 0, 170]),
    'noise': picture(13, 11, () => [noise(), noise(), noise()]),
    'a ramp across': picture(40, 6, (x) => [x * 6, 255 - x * 6, x * 3]),
    'a ramp down': picture(5, 40, (x, y) => [y * 6, 255 - y * 6, y * 3]),
    'patterns': picture(32, 32, (x, y) => [((x * y) >> 2) & 255, (x * x + y) & 255, ((x ^ y) * 8) & 255]),
    // A row for Paeth's filter where the pixel above and the one above left are equally near
    // the guess: the pixel above is the one to take.
    'a tie in Paeth\'s guess': { width: 3, height: 2, rgb: Uint8Array.from([3, 6, 2, 7, 1, 4, 0, 2, 0, 1, 5, 3, 2, 1, 0, 0, 7, 7]) },
  };

  // The file's chunks, their checksums checked: [{ type, body }].
  const chunks = (bytes) => {
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const found = [];
    for (let at = 8; at < bytes.length;) {
      const length = bytes.readUInt32BE(at);
      const typed = bytes.subarray(at + 4, at + 8 + length);
      assert.equal(bytes.readUInt32BE(at + 8 + length), crc32(typed), `the checksum of chunk ${found.length}`);
      found.push({ type: typed.toString('latin1', 0, 4), body: typed.subarray(4) });
      at += 12 + length;
    }
    return found;
  };

  test('each picture reads back as its pixels, from intact chunks, with every filter used', () => {
    const folder = mkdtempSync(join(tmpdir(), 'gm-png-'));
    const filters = new Set();
    try {
      for (const [name, { width, height, rgb }] of Object.entries(cases)) {
        const bytes = encodePng({ width, height, rgb });
        const found = chunks(bytes);
        assert.deepEqual(found.map((c) => c.type), ['IHDR', 'IDAT', 'IEND'], name);
        assert.deepEqual([found[0].body.readUInt32BE(0), found[0].body.readUInt32BE(4), ...found[0].body.subarray(8)],
                         [width, height, 8, 2, 0, 0, 0], name);
        const raw = inflateSync(found[1].body);
        assert.equal(raw.length, (width * 3 + 1) * height, name);
        for (let y = 0; y < height; ++y) filters.add(raw[y * (width * 3 + 1)]);
        const file = join(folder, 'picture.png');
        writeFileSync(file, bytes);
        const back = readPng(file);
        assert.deepEqual([back.width, back.height], [width, height], name);
        const rgbBack = Buffer.alloc(width * height * 3);
        for (let i = 0; i < width * height; ++i) back.rgba.copy(rgbBack, i * 3, i * 4, i * 4 + 3);
        assert.ok(rgbBack.equals(rgb), `${name} reads back as other pixels`);
        assert.ok(encodePng({ width, height, rgb }).equals(bytes), `${name}: the same pixels, the same bytes`);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    assert.deepEqual([...filters].sort(), [0, 1, 2, 3, 4]);
  });
});
