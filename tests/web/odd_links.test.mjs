// Odd links, read by the page as the native program reads the same start time and keys: the
// page's JavaScript only splits the query (a '+' stays a plus; the first of a repeated parameter
// counts; others are left alone) and hands the texts to the engine, whose reading is the native
// program's (--from, --keys). Each link's texts go to the page's engine under node and to the
// native program, and both must take them, or refuse them with the same words.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { dirname } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { readLink } from '../../host/web/page/links.js';
import { missingBuild, paths } from './browser.mjs';

const run = promisify(execFile);
const readsScript = fileURLToPath(new URL('engine_reads.mjs', import.meta.url));

// Each link and what the page's JavaScript hands the engine.
const LINKS = [
  ['?t=1e1', { t: '1e1', keys: '' }],
  ['?t=5.', { t: '5.', keys: '' }],
  ['?t=.5', { t: '.5', keys: '' }],
  ['?t=007', { t: '007', keys: '' }],
  ['?t=+5', { t: '+5', keys: '' }],
  ['?t=%2B5', { t: '+5', keys: '' }],
  ['?t=%205', { t: ' 5', keys: '' }],
  ['?t=5%20', { t: '5 ', keys: '' }],
  ['?t=0x10', { t: '0x10', keys: '' }],
  ['?t=nan', { t: 'nan', keys: '' }],
  ['?t=5,5', { t: '5,5', keys: '' }],
  ['?t=-0', { t: '-0', keys: '' }],
  ['?t=', { t: '', keys: '' }],
  ['?t=%E2%80%8B5', { t: '\u200b5', keys: '' }],
  ['?t=5&t=9', { t: '5', keys: '' }],
  ['?T=5&keys=space@1', { t: null, keys: 'space@1' }],
  ['?keys=space@1+0.5', { t: null, keys: 'space@1+0.5' }],
  ['?keys=space%401%2B0.5', { t: null, keys: 'space@1+0.5' }],
  ['?keys=space@1%200.5', { t: null, keys: 'space@1 0.5' }],
  ['?keys=SPACE@1', { t: null, keys: 'SPACE@1' }],
  ['?keys=space@1,,space@2', { t: null, keys: 'space@1,,space@2' }],
  ['?keys=space@1,', { t: null, keys: 'space@1,' }],
  ['?keys=space@1e1', { t: null, keys: 'space@1e1' }],
  ['?keys=space@2,space@1', { t: null, keys: 'space@2,space@1' }],
  ['?keys=space@1+0', { t: null, keys: 'space@1+0' }],
];

// The native program's words for a refusal, without its name and its pointer to --help.
const words = (stderr) => stderr.trim().split('\n')[0].replace(/^gravel-moon: /, '').replace(/ \(see gravel-moon --help\)$/, '');

test('odd links read in the page as the native program reads their time and keys', async (t) => {
  const missing = missingBuild('nodeEngine', 'program');
  if (missing) return t.skip(missing);
  for (const [search, handed] of LINKS) assert.deepEqual(readLink(search), { ...handed, paused: false }, search);
  const { stdout } = await run(process.execPath, ['--no-experimental-fetch', readsScript, paths.nodeEngine,
    JSON.stringify(LINKS.map(([, handed]) => handed))], { cwd: dirname(paths.nodeEngine) });
  const engine = JSON.parse(stdout);
  for (const [i, [search, { t: start, keys }]] of LINKS.entries()) {
    const args = ['--headless', '--until', '12', '--stats'];
    if (start !== null) args.push('--from', start);
    if (keys) args.push('--keys', keys);
    const native = await run(paths.program, args).then(() => '', (error) => words(error.stderr));
    const page = engine[i];
    if (page.seconds < 0) {
      assert.match(native, /^--from: .* is (not a number of seconds|negative)/, `${search}: the page refuses its time, the native program says "${native}"`);
      assert.match(page.error, /^\?t=.*: the start time must be a number of seconds from 0 on/, search);
    } else if (page.error) {
      // The native program's words, in a link's terms.
      assert.equal(page.error, native.replace(/^--keys: /, 'bad ?keys=: ').replace(/--keys /g, '?keys='), search);
    } else {
      assert.equal(native, '', `${search}: the page takes it (${page.seconds} s), the native program says "${native}"`);
    }
  }
});
