// The WebAssembly engine (built for node) against the native one over the first 60 s of the
// show: every frame's checksum and the samples' checksum must be identical.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { dirname } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { missingBuild, paths } from './browser.mjs';

const run = promisify(execFile);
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
