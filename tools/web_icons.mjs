// The web page's icons and its preview picture for links shared, made from the show's own title
// picture as the native icons are (packaging/make_icons.cpp): the engine built for node prints
// the picture (engine-checks title-picture), and this scales it sharply, as the recorder's
// SharpScaler does (host/recorder/sharp_scaler.h), with the same fixed-point arithmetic, so the
// square icons are the native icons of the same size pixel for pixel.
//   node tools/web_icons.mjs ENGINE_CHECKS_JS OUT_DIR
// writes into OUT_DIR: favicon-16.png, favicon-32.png, apple-touch-icon.png (180 x 180),
// icon-192.png, icon-512.png (the square around the caption), preview.png (1200 x 630: the
// caption's pixels enlarged to 10 x 12 each, over the star field at 4:3, so that the name reads
// on a chat app's card) and poster.png (640 x 400: the picture with each pixel 2 x 2, shown by
// the page before the start).
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { encodePng } from './png.mjs';

// The caption's square, as make_icons.cpp takes it: 96 x 80 pixels, square on a 4:3 screen.
export const CROP = { left: 108, top: 60, width: 96, height: 80 };
export const SQUARE_ICONS = { 'favicon-16.png': 16, 'favicon-32.png': 32, 'apple-touch-icon.png': 180,
  'icon-192.png': 192, 'icon-512.png': 512 };
export const PREVIEW = { file: 'preview.png', width: 1200, height: 630 };
// The caption GRAVEL MOON in the title picture (its nine rows and one of black below, two
// columns of black each side; the star just above it is left out, so that it does not grow
// into a blot), and its pixels' size in the preview: 10 x 12, the shape a 320 x 200 pixel has
// on a 4:3 screen. The star field behind it fills the preview's width at 4:3 (3.75 x 4.5 a
// pixel): its rows STARS.top to STARS.top + STARS.height are the preview's height.
export const CAPTION = { left: 110, top: 96, width: 92, height: 10, across: 10, down: 12 };
export const STARS = { left: 0, top: 30, width: 320, height: 140 };
export const POSTER = { file: 'poster.png', scale: 2 };

// A plain PPM (P3) as { width, height, rgb }.
export function readPlainPpm(text) {
  const numbers = text.replace(/#[^\n]*/g, ' ').trim().split(/\s+/);
  if (numbers[0] !== 'P3') throw new Error('not a plain PPM');
  const [width, height, most] = numbers.slice(1, 4).map(Number);
  if (most !== 255 || numbers.length !== 4 + width * height * 3) throw new Error('PPM of an unexpected kind or size');
  return { width, height, rgb: Uint8Array.from(numbers.slice(4), Number) };
}

function crop(picture, { left, top, width, height }) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const from = ((top + y) * picture.width + left) * 3;
    rgb.set(picture.rgb.subarray(from, from + width * 3), y * width * 3);
  }
  return { width, height, rgb };
}

const SHARE_BITS = 14;
const SHARE_ONE = 1 << SHARE_BITS;
const FRACTION_BITS = 8; // colour values carried as 8.8 fixed point

// For each output pixel along one direction: the source pixels it covers and their shares of
// it, summing to SHARE_ONE exactly (the largest share takes the rounding), as SharpScaler's.
function areaWeights(sourceSize, outputSize) {
  const weights = [];
  for (let o = 0; o < outputSize; ++o) {
    const lo = o * sourceSize;
    const hi = lo + sourceSize;
    const first = Math.floor(lo / outputSize);
    const shares = [];
    let largest = 0;
    for (let s = first; s < sourceSize; ++s) {
      const overlap = Math.min(hi, (s + 1) * outputSize) - Math.max(lo, s * outputSize);
      if (overlap <= 0) break;
      shares.push(Math.floor((overlap * SHARE_ONE + Math.floor(sourceSize / 2)) / sourceSize));
      if (shares.at(-1) > shares[largest]) largest = shares.length - 1;
    }
    shares[largest] += SHARE_ONE - shares.reduce((a, b) => a + b, 0);
    weights.push({ first, shares });
  }
  return weights;
}

// Each output pixel the area-weighted mix of the source pixels it covers: across first, kept in
// 8.8 fixed point, then down, rounded to 8 bits.
export function scaleSharp(picture, width, height) {
  const across = areaWeights(picture.width, width);
  const down = areaWeights(picture.height, height);
  const rows = new Uint32Array(width * 3 * picture.height);
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < width; ++x) {
      const { first, shares } = across[x];
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        shares.forEach((share, t) => { sum += (picture.rgb[(y * picture.width + first + t) * 3 + c] << FRACTION_BITS) * share; });
        rows[(y * width + x) * 3 + c] = Math.floor((sum + SHARE_ONE / 2) / SHARE_ONE);
      }
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  const shift = 2 ** (SHARE_BITS + FRACTION_BITS);
  for (let y = 0; y < height; ++y) {
    const { first, shares } = down[y];
    for (let i = 0; i < width * 3; ++i) {
      if (shares.length === 1) { // inside one source row
        rgb[y * width * 3 + i] = (rows[first * width * 3 + i] + (1 << (FRACTION_BITS - 1))) >> FRACTION_BITS;
        continue;
      }
      let sum = shift / 2;
      shares.forEach((share, t) => { sum += rows[(first + t) * width * 3 + i] * share; });
      rgb[y * width * 3 + i] = Math.floor(sum / shift);
    }
  }
  return { width, height, rgb };
}

// Each pixel repeated as a block of across x down pixels.
export function enlarged(picture, across, down) {
  const width = picture.width * across;
  const rgb = new Uint8Array(width * picture.height * down * 3);
  for (let y = 0; y < picture.height * down; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = (Math.floor(y / down) * picture.width + Math.floor(x / across)) * 3;
      rgb.set(picture.rgb.subarray(from, from + 3), (y * width + x) * 3);
    }
  }
  return { width, height: picture.height * down, rgb };
}

// The caption's box enlarged, whole (its black too, which hides the small caption under it),
// centred on the star field.
export function previewPicture(title) {
  const stars = scaleSharp(crop(title, STARS), PREVIEW.width, PREVIEW.height);
  const name = enlarged(crop(title, CAPTION), CAPTION.across, CAPTION.down);
  const left = Math.floor((PREVIEW.width - name.width) / 2);
  const top = Math.floor((PREVIEW.height - name.height) / 2);
  for (let y = 0; y < name.height; ++y)
    stars.rgb.set(name.rgb.subarray(y * name.width * 3, (y + 1) * name.width * 3), ((top + y) * PREVIEW.width + left) * 3);
  return stars;
}

// Written under a temporary name and renamed once whole, so that a failed run leaves no cut-off
// file for the build to take as made.
function writeWhole(path, bytes) {
  const temporary = `${path}.tmp`;
  writeFileSync(temporary, bytes);
  renameSync(temporary, path);
}

export function titlePicture(engine) {
  const text = execFileSync(process.execPath, ['--no-experimental-fetch', engine, 'title-picture'],
    { cwd: dirname(engine), encoding: 'latin1', maxBuffer: 64 << 20 });
  return readPlainPpm(text);
}

function main([engine, out]) {
  if (!engine || !out) {
    console.error('usage: node tools/web_icons.mjs ENGINE_CHECKS_JS OUT_DIR');
    process.exit(2);
  }
  const picture = titlePicture(resolve(engine));
  if (picture.width !== 320 || picture.height !== 200)
    throw new Error(`the title picture is ${picture.width} x ${picture.height}, not the 320 x 200 its crops are for`);
  mkdirSync(out, { recursive: true });
  const square = crop(picture, CROP);
  for (const [file, side] of Object.entries(SQUARE_ICONS))
    writeWhole(join(out, file), encodePng(scaleSharp(square, side, side)));
  writeWhole(join(out, PREVIEW.file), encodePng(previewPicture(picture)));
  writeWhole(join(out, POSTER.file), encodePng(enlarged(picture, POSTER.scale, POSTER.scale)));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main(process.argv.slice(2));
