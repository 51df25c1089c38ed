// Random sessions of the page's player, in its engine under node (player_sessions.mjs): pauses,
// seeks of every kind, frame steps, chapter and tenth moves, Space taps, scripted keys, moves past
// the end, leaving and playing again. Every run of a session must show the frames and play the
// samples of the native program's headless run of its own key list, sample for sample. The seeds
// are fixed, so a failure names the seed that makes it again (GM_PLAYER_SEEDS=7,12 runs those).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { promisify } from 'node:util';

import { missingBuild, pageFile, paths } from './browser.mjs';

const run = promisify(execFile);
const seeds = (process.env.GM_PLAYER_SEEDS || '1,2,3,4').split(',').map(Number);
const folder = mkdtempSync(join(tmpdir(), 'gm-sessions-'));
after(() => rmSync(folder, { recursive: true, force: true }));

// The native headless run of `keyList` to `seconds`: its frames by number and its samples.
async function nativeRun(keyList, seconds, name) {
  const samplesFile = join(folder, `${name}.raw`);
  const { stdout } = await run(paths.nativeChecks, ['replay', String(seconds), keyList.replace(/\s+/g, ''), samplesFile],
                               { maxBuffer: 64 << 20 });
  const frames = new Map();
  for (const line of stdout.split('\n')) {
    const [kind, number, time, , hash] = line.split(' ');
    if (kind === 'frame') frames.set(Number(number), { time: Number(time), hash });
  }
  const raw = readFileSync(samplesFile);
  return { frames, samples: new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2) };
}

test('every run of random sessions of the page\'s player is the native run of its key list', async (t) => {
  const missing = missingBuild('nodeEngine', 'nativeChecks', 'page');
  if (missing) return t.skip(missing);
  const { stdout } = await run(process.execPath, ['--no-experimental-fetch', join(dirname(new URL(import.meta.url).pathname), 'player_sessions.mjs'),
                                                  paths.nodeEngine, pageFile('fm_snapshots.bin'), ...seeds.map(String)],
                               { cwd: dirname(paths.nodeEngine), maxBuffer: 256 << 20 });
  const sessions = stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
  assert.equal(sessions.length, seeds.length);
  // The native runs, two at a time.
  const jobs = [];
  for (const session of sessions) {
    for (const [r, shown] of session.runs.entries()) {
      if (shown.frames.length > 0) jobs.push({ session, r, shown });
    }
  }
  const natives = new Array(jobs.length);
  let taken = 0;
  await Promise.all([0, 1].map(async () => {
    while (taken < jobs.length) {
      const i = taken++;
      const { session, r, shown } = jobs[i];
      natives[i] = await nativeRun(shown.keyList, shown.frames.at(-1)[1] / 14318180 + 0.1, `${session.seed}-${r}`);
    }
  }));
  let compared = 0;
  for (const [i, { session, r, shown }] of jobs.entries()) {
    const native = natives[i];
    const what = `seed ${session.seed} (GM_PLAYER_SEEDS=${session.seed}): link ${JSON.stringify(session.link)}, ${session.actions.join('; ')}`;
    const context = `${what}\nrun ${r + 1}, its keys: ${shown.keyList}`;
    // Every frame shown is the native run's of that number, but for one the native run may not
    // reach (the last run is cut off where it stands).
    let missingFrames = 0;
    for (const [number, time, hash] of shown.frames) {
      const theirs = native.frames.get(number);
      if (!theirs) {
        missingFrames += 1;
        continue;
      }
      assert.equal(time, theirs.time, `frame ${number}'s time: ${context}`);
      assert.equal(hash, theirs.hash, `frame ${number}: ${context}`);
    }
    assert.ok(missingFrames <= (r === session.runs.length - 1 ? 1 : 0), `${missingFrames} frames not in the native run: ${context}`);
    // And the samples from the first one heard.
    const count = Math.min(shown.samples.length, native.samples.length - shown.heardFrom);
    assert.ok(count >= shown.samples.length - 2 * 4096, `only ${count} of ${shown.samples.length} samples in the native run: ${context}`);
    for (let k = 0; k < count; ++k) {
      if (shown.samples[k] !== native.samples[shown.heardFrom + k]) {
        assert.fail(`sample ${shown.heardFrom + k} is ${shown.samples[k]}, natively ${native.samples[shown.heardFrom + k]}: ${context}`);
      }
    }
    compared += 1;
  }
  for (const session of sessions) assert.ok(session.runs.length > 1, `one run only: seed ${session.seed}`);
  assert.ok(compared >= seeds.length * 3, `only ${compared} runs compared`);
  return undefined;
});
