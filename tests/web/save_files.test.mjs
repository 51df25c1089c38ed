// The save panel's parts that hold no browser object, in node: the video a browser makes from
// what its encoders say they take (or why it makes none), the downloads' names, and a file put
// together from parts written in order with patches over bytes written before.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { FileParts, fileName, videoPlan } from '../../host/web/page/save_files.js';

// Encoders that take the codecs named, as WebCodecs' isConfigSupported says it.
function encoders(takes) {
  const kind = () => class {
    static async isConfigSupported({ codec }) { return { supported: takes.includes(codec) }; }
  };
  return { VideoEncoder: kind(), AudioEncoder: kind() };
}
const CHROMIUM = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36';
const WEBKIT_GTK = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
const SAFARI = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15';

describe('the video a browser makes', () => {
  const cases = [
    { name: 'H.264 and AAC: an MP4 with AAC', takes: ['avc1.64002a', 'mp4a.40.2', 'opus', 'vp09.00.50.08'],
      plan: { container: 'mp4', video: 'avc', audio: 'aac' }, text: /^an MP4 file: H\.264 video, 1440 × 1080, .* with AAC sound at 48 kHz$/ },
    { name: 'H.264 without AAC (Chromium and Firefox here): an MP4 with Opus', takes: ['avc1.64002a', 'opus', 'vp09.00.50.08'],
      plan: { container: 'mp4', video: 'avc', audio: 'opus' }, text: /with Opus sound at 48 kHz \(this browser has no AAC encoder\)$/ },
    { name: 'VP9 and Opus alone: a WebM', takes: ['vp09.00.50.08', 'opus'],
      plan: { container: 'webm', video: 'vp9', audio: 'opus' }, text: /^a WebM file: VP9 video, .*\(this browser has no H\.264 encoder\)$/ },
    { name: 'H.264 with no sound encoder it takes, nor VP9: none', takes: ['avc1.64002a', 'flac'], why: /neither H\.264 nor VP9/ },
    { name: 'Safari takes what its encoders take', takes: ['avc1.64002a', 'mp4a.40.2'], userAgent: SAFARI, plan: { container: 'mp4', audio: 'aac' } },
    { name: 'WebKitGTK is not asked: none', takes: ['avc1.64002a', 'opus'], userAgent: WEBKIT_GTK, why: /^this browser \(WebKitGTK\) stops the page/ },
    { name: 'no WebCodecs: none', encoders: {}, why: /^this browser has no video and sound encoders for pages \(WebCodecs\)$/ },
    { name: 'not a secure context: none', takes: ['avc1.64002a', 'opus'], secure: false, why: /secure context/ },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const plan = await videoPlan(1440, 1080, c.encoders ?? encoders(c.takes), c.secure ?? true, c.userAgent ?? CHROMIUM);
      if (c.why) {
        assert.equal(plan.container, undefined);
        assert.match(plan.why, c.why);
        return;
      }
      for (const [key, value] of Object.entries(c.plan)) assert.equal(plan[key], value, key);
      if (c.text) assert.match(plan.text, c.text);
    });
  }

  test('the music view\'s 1920 x 1080 asks for the H.264 level that holds it at 70 frames a second', async () => {
    const plan = await videoPlan(1920, 1080, encoders(['avc1.640032', 'opus']), true, CHROMIUM);
    assert.equal(plan.codecs.video, 'avc1.640032');
    assert.equal((await videoPlan(1920, 1080, encoders(['avc1.64002a', 'opus']), true, CHROMIUM)).container, undefined);
  });
});

test('a download is named for what it holds', () => {
  const cases = [
    ['wav', { from: 0, until: null, whole: true }, 'gravel-moon.wav'],
    ['wav', { from: 10, until: 20, whole: false }, 'gravel-moon-10.0-20.0s.wav'],
    ['stems', { from: 0, until: null, whole: true }, 'gravel-moon-stems.zip'],
    ['stems', { from: 3, until: 9.25, whole: false }, 'gravel-moon-stems-3.0-9.25s.zip'],
    ['vgm', { from: 12.3456, until: 20.0004, whole: false }, 'gravel-moon-12.346-20.0s.vgm'],
    ['dro', { from: 0, until: null, whole: true }, 'gravel-moon.dro'],
    ['video', { from: 0, until: 8, whole: false, extension: 'mp4' }, 'gravel-moon-0.0-8.0s.mp4'],
    ['music', { from: 0, until: null, whole: true, extension: 'webm' }, 'gravel-moon-music-view.webm'],
    ['png', { frame: 5082 }, 'gravel-moon-frame-5082.png'],
  ];
  for (const [choice, range, name] of cases) assert.equal(fileName(choice, range), name);
});

test('a file from its parts: writes at its end, and patches over bytes before, a later one over an earlier', async () => {
  const parts = new FileParts();
  const expected = [];
  const write = (position, bytes) => {
    parts.write(position, Uint8Array.from(bytes));
    for (let i = 0; i < bytes.length; ++i) expected[position + i] = bytes[i];
  };
  write(0, [1, 2, 3, 4]);
  write(4, [5, 6, 7, 8, 9]);
  write(0, [10, 11]); // a header completed at the end
  write(3, [12, 13, 14]); // across two parts
  write(9, [15, 16]); // at the end again
  write(10, [17, 18, 19]); // over the end: a patch and a new part
  write(1, [20]); // over an earlier patch
  assert.equal(parts.size, 13);
  assert.throws(() => parts.write(20, Uint8Array.from([1])), /past the file's end/);
  const blob = parts.blob('application/octet-stream');
  assert.equal(blob.type, 'application/octet-stream');
  assert.deepEqual([...new Uint8Array(await blob.arrayBuffer())], expected);
});
