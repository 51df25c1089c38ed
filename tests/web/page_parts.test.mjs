// The page's parts that hold no browser object, in node: how the sound lead follows underruns,
// which frame the page shows for a moment of the sound and when the view gives a picture's buffer
// back to the engine, how a link is read, and when the sound worklet's processor of a show ends
// (with stand-ins for the audio thread's globals and ports), and that every message between the
// page's threads is one the protocol names, sent and received by the threads it names.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { FrameQueue } from '../../host/web/page/frame_queue.js';
import { linkTo, readLink } from '../../host/web/page/links.js';
import { message, PROTOCOL, receiver } from '../../host/web/page/protocol.js';
import { Lateness, MOST_MS, ONE_CORE_START_MS, SETTLE_MS, SoundLead, START_MS, startMs } from '../../host/web/page/sound_lead.js';
import { ViewPictures } from '../../host/web/page/view_pictures.js';

describe('the sound lead', () => {
  test('grows by half once per stall, up to its limit', () => {
    const lead = new SoundLead();
    assert.equal(lead.update(1000, 0), START_MS);
    assert.equal(lead.update(1010, 1), START_MS * 1.5);
    // More short blocks of the same stall: no more growth.
    assert.equal(lead.update(1020, 3), START_MS * 1.5);
    assert.equal(lead.update(1200, 4), START_MS * 1.5);
    // The next stall, later: half again.
    assert.equal(lead.update(2000, 5), START_MS * 2.25);
    let underruns = 5;
    for (let at = 3000; at < 20000; at += 1000) lead.update(at, ++underruns);
    assert.equal(lead.ms, MOST_MS);
  });

  test('stays ahead of late reports: twice the lateness of the last two stretches, and a margin', () => {
    const lead = new SoundLead();
    assert.equal(lead.update(100, 0, 5), START_MS); // 2 * 5 + 10 is less than the start
    assert.equal(lead.update(200, 0, 40), 90);
    assert.equal(lead.update(300, 0, 10), 90);
    // Still there in the next stretch (the one before counts), and let go after it.
    assert.equal(lead.update(SETTLE_MS + 300, 0, 0), 90);
    assert.equal(lead.update(2 * SETTLE_MS + 300, 0, 0), 90 * 0.9);
    assert.equal(lead.update(3 * SETTLE_MS + 300, 0, 0), 90 * 0.9 * 0.9);
    assert.equal(lead.update(3 * SETTLE_MS + 400, 0, 1000), MOST_MS);
  });

  test('starts larger where the threads of the page share fewer than three processors', () => {
    assert.deepEqual([1, 2, 3, 15].map(startMs), [ONE_CORE_START_MS, ONE_CORE_START_MS, START_MS, START_MS]);
    assert.equal(new SoundLead(ONE_CORE_START_MS).update(SETTLE_MS * 5, 0), ONE_CORE_START_MS);
  });

  test('shrinks back by a tenth after each quiet stretch, to where it started', () => {
    const lead = new SoundLead();
    lead.update(0, 1);
    lead.update(1000, 2); // 50 -> 75 -> 112.5
    assert.equal(lead.ms, 112.5);
    assert.equal(lead.update(1000 + SETTLE_MS - 10, 2), 112.5);
    assert.equal(lead.update(1000 + SETTLE_MS, 2), 112.5 * 0.9);
    // Not again until another quiet stretch has passed.
    assert.equal(lead.update(1000 + SETTLE_MS + 10, 2), 112.5 * 0.9);
    let at = 1000 + SETTLE_MS;
    for (let i = 0; i < 20; ++i) lead.update((at += SETTLE_MS), 2);
    assert.equal(lead.ms, START_MS);
    // An underrun starts the wait again.
    lead.update((at += 100), 3);
    assert.equal(lead.update(at + SETTLE_MS - 1, 3), START_MS * 1.5);
  });
});

describe('the lateness of reports', () => {
  test('is measured against the earliest arrival, which may drift a little but not follow a stall', () => {
    const late = new Lateness();
    // Reports every 10 ms of sound; the wall clock runs 2 % faster than the sound's.
    const lateness = [];
    for (let i = 0; i <= 300; ++i) {
      const clock = i * 10;
      const stall = i === 200 ? 60 : 0; // one report 60 ms late
      lateness.push(late.of(1000 + clock * 1.02 + stall, clock));
    }
    assert.ok(Math.max(...lateness.slice(0, 200)) < 1, 'a drifting clock is no lateness');
    // Less the 5 % of the stall by which the baseline may rise meanwhile.
    assert.ok(lateness[200] > 56 && lateness[200] <= 60, `the stall: ${lateness[200]}`);
    assert.ok(lateness[201] < 1, 'the next report is on time again');
  });
});

describe('the frame queue', () => {
  // Frames 1-6 at times 10, 20, ... ; pictures a (1-3), b (4), c (5-6).
  const pictures = { a: { name: 'a' }, b: { name: 'b' }, c: { name: 'c' } };
  function filled() {
    const queue = new FrameQueue();
    const shows = [pictures.a, null, null, pictures.b, pictures.c, null];
    shows.forEach((picture, i) => queue.add(i + 1, (i + 1) * 10, picture));
    return queue;
  }

  const cases = [
    { at: 5, number: 1, picture: 'a', left: 6 }, // all later: the oldest
    { at: 10, number: 1, picture: 'a', left: 6 },
    { at: 29, number: 2, picture: 'a', left: 5 }, // a repeat shows the picture before it
    { at: 30, number: 3, picture: 'a', left: 4 },
    { at: 41, number: 4, picture: 'b', left: 3 },
    { at: 55, number: 5, picture: 'c', left: 2 },
    { at: 1000, number: 6, picture: 'c', left: 1 }, // the last stays on screen
  ];
  for (const c of cases) {
    test(`at ${c.at} shows frame ${c.number} with picture ${c.picture}, ${c.left} left`, () => {
      const queue = filled();
      const frame = queue.at(c.at);
      assert.equal(frame.number, c.number);
      assert.equal(frame.picture.name, c.picture);
      assert.equal(queue.length, c.left);
    });
  }

  test('cleared, it shows nothing; a repeat with nothing before it is left out', () => {
    const queue = filled();
    queue.clear();
    assert.equal(queue.at(70), null);
    queue.add(7, 70, null);
    assert.equal(queue.length, 0);
  });
});

describe("the view's pictures", () => {
  // Pictures of run 1 at frames 1, 4 and 5 (a, b, c), as the engine sends them.
  function held() {
    const released = [];
    const pictures = new ViewPictures((pixels) => released.push(pixels));
    const sent = { a: [1, 1], b: [1, 4], c: [1, 5] };
    for (const [name, [run, number]] of Object.entries(sent)) pictures.add({ run, number, pixels: name });
    return { pictures, released };
  }

  // What the page shows (want), what is drawn meanwhile (drew), and what goes back to the engine.
  const cases = [
    { steps: [['want', 1, 1]], current: 'a', released: [] },
    { steps: [['want', 1, 4]], current: 'b', released: ['a'] },
    { steps: [['want', 1, 5]], current: 'c', released: ['a', 'b'] },
    // The picture drawn stays until the next is drawn: the browser may read it until then.
    { steps: [['want', 1, 1], ['drew', 'a'], ['want', 1, 5]], current: 'c', released: ['b'] },
    { steps: [['want', 1, 1], ['drew', 'a'], ['want', 1, 5], ['drew', 'c']], current: 'c', released: ['b', 'a'] },
    { steps: [['want', 1, 4], ['drew', 'b'], ['want', 1, 4], ['drew', 'b']], current: 'b', released: ['a'] },
    // A new run: every picture of the one before goes, but the one drawn, until the next is drawn.
    { steps: [['want', 1, 4], ['drew', 'b'], ['want', 2, 3]], current: null, released: ['a', 'c'] },
  ];
  for (const c of cases) {
    test(`${c.steps.map((s) => s.join(' ')).join(', ')}: ${c.current ?? 'none'} on screen, [${c.released}] back`, () => {
      const { pictures, released } = held();
      for (const [step, ...args] of c.steps) {
        if (step === 'want') pictures.want(...args);
        else pictures.drew(pictures.held.find((p) => p.pixels === args[0]));
      }
      assert.equal(pictures.current()?.pixels ?? null, c.current);
      assert.deepEqual(released, c.released);
    });
  }

  test('a picture wanted before it comes is the one on screen when it comes; one passed over goes back at once', () => {
    const { pictures, released } = held();
    assert.equal(pictures.want(1, 9), null);
    assert.deepEqual(released, ['a', 'b', 'c']);
    assert.equal(pictures.add({ run: 1, number: 8, pixels: 'late' }), false);
    assert.equal(pictures.add({ run: 2, number: 3, pixels: 'next run' }), false);
    assert.equal(pictures.add({ run: 1, number: 9, pixels: 'wanted' }), true);
    assert.equal(pictures.current().pixels, 'wanted');
    assert.deepEqual(released, ['a', 'b', 'c', 'late']);
    // The next run's picture, come early, waits for the page to get there.
    assert.equal(pictures.want(2, 3).pixels, 'next run');
    assert.equal(pictures.length, 1);
  });
});

describe('a link', () => {
  const cases = [
    { search: '', link: { t: null, keys: '', paused: false } },
    { search: '?t=48.5&paused', link: { t: '48.5', keys: '', paused: true } },
    // A '+' is a hold, not the space of form encoding.
    { search: '?keys=space@30+2,x@40', link: { t: null, keys: 'space@30+2,x@40', paused: false } },
    { search: '?keys=space%4012', link: { t: null, keys: 'space@12', paused: false } },
    // Parameters that chat apps and sites add are left alone.
    { search: '?t=48&fbclid=IwAR0x&utm_source=chat', link: { t: '48', keys: '', paused: false } },
    { search: '?nodraw&speed=2', link: { t: null, keys: '', paused: false } },
  ];
  for (const { search, link } of cases) {
    test(`"${search}" reads as ${JSON.stringify(link)}`, () => assert.deepEqual(readLink(search), link));
  }

  const bad = [
    { search: '?keys=@moves.txt', says: /^\?keys=@moves\.txt: a page reads no key-list files/ },
  ];
  for (const { search, says } of bad) {
    test(`"${search}" is refused`, () => assert.throws(() => readLink(search), { message: says }));
  }
});

describe('a link to a moment', () => {
  const cases = [
    // Down to the millisecond, never up: the link opens at this frame, not the next.
    { seconds: 106.8829, keys: '', link: 'https://x.example/gm/?t=106.882' },
    { seconds: 5, keys: '', link: 'https://x.example/gm/?t=5.000' },
    // The key list of the run so far, one line an entry, as a compact ?keys=.
    { seconds: 30.25, keys: 'space@1.013039+0.099877,\nspace@2.5+3', link: 'https://x.example/gm/?t=30.250&keys=space@1.013039+0.099877,space@2.5+3' },
  ];
  for (const c of cases) {
    test(`${c.seconds} s${c.keys ? ' with keys' : ''}`, () => {
      const link = linkTo('https://x.example/gm/', c.seconds, c.keys);
      assert.equal(link, c.link);
      // And it reads back as the same moment and keys.
      const read = readLink(new URL(link).search);
      assert.equal(read.t, c.link.match(/t=([0-9.]+)/)[1]);
      assert.equal(read.keys, c.keys.replace(/\s+/g, ''));
    });
  }
});


describe("the sound worklet's processor", () => {
  // A port as the processor sees one: what it is sent is delivered at once, what it posts is kept.
  class Port {
    onmessage = null;
    posted = [];
    closed = false;
    postMessage(data) { this.posted.push(data); }
    close() { this.closed = true; }
    send(data) { this.onmessage({ data }); }
  }

  let Processor;
  before(async () => {
    globalThis.currentFrame = 0;
    globalThis.AudioWorkletProcessor = class { port = new Port(); };
    globalThis.registerProcessor = (name, kind) => { Processor = kind; };
    await import('../../host/web/page/audio_worklet.js');
  });

  // A processor with its engine's port, its blocks of 128 samples played one at a time.
  function output() {
    const processor = new Processor();
    const engine = new Port();
    processor.port.send({ type: 'output', engine });
    const page = processor.port;
    return {
      processor, engine, page,
      block() {
        const out = new Float32Array(128);
        const goesOn = processor.process([], [[out]]);
        globalThis.currentFrame += out.length;
        return { out, goesOn };
      },
      lastReport: () => page.posted.at(-1),
    };
  }
  const samples = (count, value = 0.5) => new Float32Array(count).fill(value);

  test('let go of by the page, it fades out without a click, ends and closes both its ports', () => {
    const sound = output();
    sound.engine.send({ type: 'samples', samples: samples(4096) });
    sound.engine.send({ type: 'startSound' });
    const { out, goesOn } = sound.block();
    assert.ok(goesOn && out.every((x) => x === 0.5));
    sound.page.send({ type: 'close' });
    const faded = [];
    let blocks = 0;
    for (let goesOn = true; goesOn; ++blocks) {
      assert.ok(blocks < 8, 'still going 8 blocks after it was let go of');
      const block = sound.block();
      faded.push(...block.out);
      goesOn = block.goesOn;
    }
    for (let i = 1; i < faded.length; ++i) assert.ok(faded[i] <= faded[i - 1] && faded[i - 1] - faded[i] < 0.01, `sample ${i}`);
    assert.ok(faded[0] > 0.49 && faded.at(-1) === 0, `from ${faded[0]} to ${faded.at(-1)}`);
    assert.equal(sound.lastReport().ended, true);
    assert.ok(sound.page.closed && sound.engine.closed);
    // What was left in the queue goes back to the engine.
    assert.equal(sound.engine.posted.at(-1).spent.length, 1);
  });

  test("the engine's last samples are played out whole before it ends, with no underrun", () => {
    const sound = output();
    sound.engine.send({ type: 'samples', samples: samples(300) });
    sound.engine.send({ type: 'startSound' });
    sound.engine.send({ type: 'endSound' });
    const blocks = [sound.block(), sound.block(), sound.block()];
    assert.deepEqual(blocks.map((b) => b.goesOn), [true, true, false]);
    const played = blocks.flatMap((b) => [...b.out]);
    assert.ok(played.slice(0, 300).every((x) => x === 0.5) && played.slice(300).every((x) => x === 0));
    const { played: count, underruns, queued, ended } = sound.lastReport();
    assert.deepEqual({ count, underruns, queued, ended }, { count: 300, underruns: 0, queued: 0, ended: true });
    assert.ok(sound.page.closed && sound.engine.closed);
  });

  test('one that ends before its sound starts, or while paused, ends at once', () => {
    const early = output();
    early.engine.send({ type: 'samples', samples: samples(4096) });
    early.engine.send({ type: 'endSound' });
    assert.equal(early.block().goesOn, false);
    const paused = output();
    paused.engine.send({ type: 'samples', samples: samples(4096) });
    paused.engine.send({ type: 'startSound' });
    paused.page.send({ type: 'playing', playing: false });
    for (let i = 0; i < 4; ++i) paused.block();
    paused.page.send({ type: 'close' });
    const { out, goesOn } = paused.block();
    assert.ok(!goesOn && out.every((x) => x === 0));
  });

  test('every report counts the processors alive: made and not yet ended', () => {
    const first = output();
    const second = output();
    for (let i = 0; i < 4; ++i) second.block();
    const both = second.lastReport().live;
    first.page.send({ type: 'close' });
    first.block();
    assert.equal(first.lastReport().live, both - 1);
    for (let i = 0; i < 4; ++i) second.block();
    assert.equal(second.lastReport().live, both - 1);
    const third = output();
    for (let i = 0; i < 4; ++i) third.block();
    assert.equal(third.lastReport().live, both);
    second.page.send({ type: 'close' });
    third.page.send({ type: 'close' });
    assert.equal(second.block().goesOn, false);
    assert.equal(third.block().goesOn, false);
    assert.equal(third.lastReport().live, both - 2);
  });
});

describe("the protocol between the page's threads", () => {
  const folder = new URL('../../host/web/page/', import.meta.url).pathname;
  // The thread each of the page's files runs on.
  const threadOf = (file) => ({ 'engine_worker.js': 'engine', 'engine_session.js': 'engine', 'view_worker.js': 'view', 'audio_worklet.js': 'worklet', 'save_worker.js': 'save' })[file] ?? 'page';
  const sources = readdirSync(folder).filter((f) => f.endsWith('.js')).map((file) => ({ file, text: readFileSync(join(folder, file), 'utf8') }));

  test('a kind or a field it does not name is refused, and so is a kind sent to another thread', () => {
    assert.deepEqual(message('move', { show: 1, move: 'back' }), { type: 'move', show: 1, move: 'back' });
    assert.throws(() => message('seek', { show: 1 }), /no message kind 'seek'/);
    assert.throws(() => message('move', { show: 1, seconds: 5 }), /no field 'seconds'/);
    assert.throws(() => receiver('engine', { ready: () => {} }), /'ready' is not a message to the engine/);
    const onMessage = receiver('engine', { key: () => 'handled' });
    assert.equal(onMessage({ data: { type: 'key' } }), 'handled');
    assert.throws(() => onMessage({ data: { type: 'frame' } }), /the engine got a message of kind 'frame'/);
  });

  test('every message is posted through it, of a kind it names, by the thread it names', () => {
    const sent = new Set();
    for (const { file, text } of sources) {
      if (file === 'protocol.js') continue;
      assert.doesNotMatch(text, /\.postMessage\(/, `${file} posts a message past the protocol`);
      const kinds = [...text.matchAll(/\bpost\([^,()]*(?:\([^()]*\))?[^,()]*,\s*'([A-Za-z]+)'/g),
                     ...text.matchAll(/\btoPage\(\s*'([A-Za-z]+)'/g)].map((m) => m[1]);
      for (const kind of kinds) {
        assert.ok(PROTOCOL[kind], `${file} sends '${kind}', which the protocol does not name`);
        assert.ok(PROTOCOL[kind].from.includes(threadOf(file)),
                  `${file} (the ${threadOf(file)}) sends '${kind}', which the protocol has sent by ${PROTOCOL[kind].from}`);
        sent.add(kind);
      }
    }
    // And nothing the protocol names is left unsent: a kind no one sends is an old one.
    assert.deepEqual(Object.keys(PROTOCOL).filter((kind) => !sent.has(kind)), []);
  });

  test('the map of the code lists every kind', () => {
    const map = readFileSync(new URL('../../docs/ARCHITECTURE.md', import.meta.url), 'utf8');
    assert.deepEqual(Object.keys(PROTOCOL).filter((kind) => !map.includes(`\`${kind}\``)), []);
  });
});
