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
