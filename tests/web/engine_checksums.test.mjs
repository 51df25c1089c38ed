// The WebAssembly engine (built for node) against the native one over the first 60 s of the
// show: every frame's checksum and the samples' checksum must be identical.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { missingBuild, pageFile, paths, readTable } from './browser.mjs';

const run = promisify(execFile);
const tableScript = fileURLToPath(new URL('engine_table.mjs', import.meta.url));
const SECONDS = '60';

test('the wasm engine shows and plays the same as the native one over 60 s', async (t) => {
  const missing = missingBuild('nodeEngine', 'nativeChecks');
  if (missing) return t.skip(missing);
  const options = { maxBuffer: 64 << 20 };
  const [native, wasm] = await Promise.all([
    run(paths.nativeChecks, ['hashes', SECONDS], options),
    run(process.execPath, ['--no-experimental-fetch', paths.nodeEngine, 'hashes', SECONDS],
        { ...options, cwd: dirname(paths.nodeEngine) }),
  ]);
  const nativeLines = native.stdout.trimEnd().split('\n');
  const wasmLines = wasm.stdout.trimEnd().split('\n');
  // 70.086 frames a second, and the samples' line.
  assert.ok(nativeLines.length > 60 * 70, `only ${nativeLines.length} lines from the native engine`);
  assert.match(nativeLines.at(-1), /^samples 2982954 [0-9a-f]{16}$/); // 60 s at 49,716 Hz
  const firstDifference = nativeLines.findIndex((line, i) => line !== wasmLines[i]);
  assert.equal(firstDifference, -1,
               `first difference: native "${nativeLines[firstDifference]}", wasm "${wasmLines[firstDifference]}"`);
  assert.equal(wasmLines.length, nativeLines.length);
});

// A run that leaves the FM chip out up to a snapshot of it (as a link to a moment, or a seek, does
// in the page) shows and plays, from the snapshot on, what a run computing the chip in full
// does: the page's engine skipping against the native one computing, 10 s after the snapshot, at
// a moment of each scene.
const moments = [['title', 7], ['text plasma', 22], ['rotozoomer', 52.3], ['wireframe', 72.5], ['end scroller', 95]];
for (const [scene, from] of moments) {
  test(`the wasm engine from a chip snapshot in the ${scene} plays as the native one computing it in full`, async (t) => {
    const missing = missingBuild('nodeEngine', 'nativeChecks');
    if (missing) return t.skip(missing);
    const args = ['hashes', String(from + 10), String(from)];
    const [native, wasm] = await Promise.all([
      run(paths.nativeChecks, [...args, 'straight'], { maxBuffer: 64 << 20 }),
      run(process.execPath, ['--no-experimental-fetch', paths.nodeEngine, ...args],
          { maxBuffer: 64 << 20, cwd: dirname(paths.nodeEngine) }),
    ]);
    const nativeLines = native.stdout.trimEnd().split('\n');
    const wasmLines = wasm.stdout.trimEnd().split('\n');
    assert.ok(nativeLines.length > 10 * 70, `only ${nativeLines.length} lines`);
    assert.match(nativeLines.at(-1), /^samples [0-9]{6,} [0-9a-f]{16}$/);
    const firstDifference = nativeLines.findIndex((line, i) => line !== wasmLines[i]);
    assert.equal(firstDifference, -1,
                 `first difference: native "${nativeLines[firstDifference]}", wasm "${wasmLines[firstDifference]}"`);
    assert.equal(wasmLines.length, nativeLines.length);
  });
}

// The web build reads decimal numbers with a stand-in for std::from_chars (from_chars_double.h):
// ?t= and the times of ?keys= must read as --until and --keys read them natively.
test('the wasm engine reads show times as the native one does', async (t) => {
  const missing = missingBuild('nodeEngine', 'nativeChecks');
  if (missing) return t.skip(missing);
  const texts = ['12', '12.5', '.5', '5.', '007', '1e1', '1E-2', '2.5e+1', '1e', '1e+', 'inf', 'INFINITY',
    'nan', '1e400', '2e-324', '4.9e-324', '0', '-0', '-1', '+1', ' 1', '1 ', '0x10', '.', '', 'abc', '12abc'];
  const [native, wasm] = await Promise.all([
    run(paths.nativeChecks, ['seconds', ...texts]),
    run(process.execPath, ['--no-experimental-fetch', paths.nodeEngine, 'seconds', ...texts],
        { cwd: dirname(paths.nodeEngine) }),
  ]);
  const nativeRead = native.stdout.trimEnd().split('\n');
  const wasmRead = wasm.stdout.trimEnd().split('\n');
  assert.deepEqual(nativeRead.slice(0, 3), ['12', '12.5', '0.5']);
  assert.deepEqual(texts.map((text, i) => `${text}: ${wasmRead[i]}`), texts.map((text, i) => `${text}: ${nativeRead[i]}`));
});

// The page's engine uses only a chip snapshot table of its own build, whole: the page's
// fm_snapshots.bin is used (a link to 100 s leaves the chip out to its snapshot at 99.5 s); one of
// another build (one cached from before a redeploy) or damaged is refused and links compute the
// chip in full; with no table there is none to use.
test('the wasm engine uses the page\'s own chip snapshot table and refuses any other', async (t) => {
  const missing = missingBuild('nodeEngine', 'page');
  if (missing) return t.skip(missing);
  const own = readTable(pageFile('fm_snapshots.bin'));
  const changed = (change) => {
    const bytes = Buffer.from(own);
    change(bytes);
    return bytes;
  };
  const folder = mkdtempSync(join(tmpdir(), 'gm-table-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  // The header: magic, version (u32), identity (u64) at 8, length (u32), checksum (u64), count.
  const cases = [
    { name: 'the page\'s own', bytes: own, used: 0, why: /^337 chip snapshots of this build$/ },
    { name: 'another build\'s', bytes: changed((b) => { b[8] ^= 1; }), used: 1, why: /of another build/ },
    { name: 'a chip state\'s byte changed', bytes: changed((b) => { b[own.length >> 1] ^= 0x10; }), used: 1,
      why: /checksum/ },
    { name: 'cut short', bytes: own.subarray(0, own.length - 100), used: 1, why: /bytes, of which/ },
    { name: 'none', bytes: null, used: 2, why: /no chip snapshot table/ },
  ];
  for (const c of cases) {
    const args = ['--no-experimental-fetch', tableScript, paths.nodeEngine];
    if (c.bytes) {
      const file = join(folder, `${cases.indexOf(c)}.bin`);
      writeFileSync(file, c.bytes);
      args.push(file);
    }
    const { stdout } = await run(process.execPath, args, { cwd: dirname(paths.nodeEngine) });
    const read = JSON.parse(stdout);
    assert.equal(read.used, c.used, `${c.name}: ${read.why}`);
    assert.match(read.why, c.why, c.name);
    if (c.used === 0) {
      assert.ok(read.skipsTo >= 99.5 && read.skipsTo < 99.52, `${c.name}: skips the chip to ${read.skipsTo} s`);
    } else {
      assert.equal(read.skipsTo, -1, `${c.name}: computes the chip in full`);
    }
  }
});
