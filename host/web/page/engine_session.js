// The page's session in the engine: what the engine's worker does with the page's messages once
// the engine has loaded. The engine holds the player (its states, the rules of every move, the
// keys, the trail of chip snapshots, the scenes), the input table and the volume; this only
// carries the page's events in and the player's frames, samples and state out. It computes a run
// a little ahead of what the sound output has played, sends the samples straight to the audio
// worklet through a port of its own (the main thread never touches them) and sends each frame to
// the page with its show time; a frame's picture, when it changed, goes straight to the view
// through a port of its own too, by the frame's number. The sound output's reports
// (samples played, underruns, by its own clock) set the pace, and the lead grows after an
// underrun (sound_lead.js).
//
// A run the player asks for (a link to a moment, a move elsewhere in the show) computes ahead to
// the frame it lands on in steps, without sound, mostly without the FM chip (the player leaves
// it out up to a snapshot); the page is told when it lands. Each message names the page's show
// (its session) and, for a run's frames and sound, the run, so that those of a run already
// replaced are left alone.
//
// It runs in the engine's worker (engine_worker.js), and under node in the tests, which drive it
// with the engine built for node and stand-ins for the page and the sound output.
import { textIn as textInto, textOut as textFrom } from './engine_text.js';
import { post, receiver } from './protocol.js';
import { Lateness, SoundLead, startMs } from './sound_lead.js';

// At most this much sound is computed between two looks at the frames (the engine holds the
// last eight) and at the messages.
const SLICE_SECONDS = 0.05;
// Running ahead to a moment, in steps this long of show time, so that a newer move is seen.
const AHEAD_STEP_SECONDS = 2;
const AHEAD_REPORT_MS = 200;
// Samples travel to the worklet in buffers of this many, which it sends back once played.
const CHUNK_SAMPLES = 2048;
// Before the page's first sound starts, this long of the sound output's reports tell how late
// they come.
const PRIME_MS = 150;
// While the sound queued is short, the music view waits this long before it is drawn.
const SHORT_RETRY_MS = 10;

// What a move, a key or leaving asks of the worker (the engine's doneBits).
const CHANGED = 1;
const NEW_RUN = 2;

// The engine's constants and tables, as the page reads them too.
export function readConstants(engine) {
  return JSON.parse(textFrom(engine, engine._gm_web_constants()));
}

// `engine`: the loaded engine; `toPage(kind, fields, transfer)`: a message to the page;
// `processors`: the platform's (the sound's lead starts larger on one or two).
export function createEngineSession({ engine, toPage, processors = 1 }) {
  const constants = readConstants(engine);
  let session = null; // { show }
  let run = null; // the run being computed
  let runs = 0;
  const pictureBuffers = new Map(); // byte length -> free ArrayBuffers (the music view's too)
  // The view's port, which the pictures go by; until the page gives it, the pictures wait here.
  const view = { port: null, waiting: [] };
  // The music view: the port its view worker takes pictures by, and the latest view asked for,
  // drawn once the messages before it are handled and the view worker has drawn the one before
  // (views asked for meanwhile are passed over), so that it costs the sound nothing on a slow
  // machine: it is drawn only while the sound queued is at least half the lead.
  const music = { port: null, asked: null, due: false, drawing: false };
  const sampleBuffers = [];
  // How far ahead to compute, and how late the sound output's reports come: the platform's, kept
  // from run to run.
  const sound = { lead: new SoundLead(startMs(processors)), lateness: new Lateness(), primed: false };

  const ticks = (seconds) => Math.round(seconds * constants.crystalHz);
  const seconds = (t) => t / constants.crystalHz;
  const textIn = (value, slot = 0) => textInto(engine, value, slot);
  const textOut = (at) => textFrom(engine, at);

  function resume() {
    const wakeUp = engine.gmResume;
    engine.gmResume = null;
    if (wakeUp) wakeUp();
    else engine._gm_web_run();
  }

  function onShowEnded() {
    if (run) run.ended = true;
  }

  function postState() {
    if (!session || !run) return;
    toPage('state', { show: session.show, run: run.id, state: engine._gm_web_state(), holds: engine._gm_web_holds() === 1,
                      target: seconds(engine._gm_web_target()) });
  }

  // --- frames -----------------------------------------------------------------------------

  function pictureBuffer(bytes) {
    const free = pictureBuffers.get(bytes);
    return free && free.length > 0 ? free.pop() : new ArrayBuffer(bytes);
  }

  function freeBuffer(pixels) {
    const free = pictureBuffers.get(pixels.byteLength) ?? [];
    free.push(pixels);
    pictureBuffers.set(pixels.byteLength, free);
  }

  // A frame's new picture to the view (transferred), or kept until the view's port comes (those of
  // the runs before it are of no more use then).
  function sendPicture(picture) {
    if (view.port) {
      post(view.port, 'picture', picture, [picture.pixels]);
      return;
    }
    while (view.waiting.length > 0 && view.waiting[0].run !== picture.run) freeBuffer(view.waiting.shift().pixels);
    view.waiting.push(picture);
  }

  // Sends the frames computed since the last call, oldest first, and the scenes when they moved:
  // each frame's number and time to the page, with its size when its picture changed, and that
  // picture to the view.
  function sendFrames(current) {
    for (;;) {
      const number = engine._gm_web_take_frame();
      if (number === 0) break;
      const fields = { show: session.show, run: current.id, number, time: engine._gm_web_frame_time() };
      if (engine._gm_web_frame_changed() === 0) {
        toPage('frame', fields);
        continue;
      }
      // The picture as the VGA has it: an index a pixel, then the colours of its palette; the
      // buffer holds nothing else (the view reads the palette's size from it).
      const width = engine._gm_web_frame_width();
      const height = engine._gm_web_frame_height();
      const count = width * height;
      const pixels = pictureBuffer(count + constants.paletteBytes);
      const bytes = new Uint8Array(pixels);
      const from = engine._gm_web_frame_pixels();
      bytes.set(engine.HEAPU8.subarray(from, from + count));
      const palette = engine._gm_web_frame_palette();
      bytes.set(engine.HEAPU8.subarray(palette, palette + constants.paletteBytes), count);
      sendPicture({ run: current.id, number, width, height, pixels });
      toPage('frame', { ...fields, width, height });
    }
    sendScenes(current);
  }

  // Where the scenes start in the run (seconds; null where not known) and its length, when they
  // changed.
  function sendScenes(current) {
    const starts = [];
    for (let i = 0; i < constants.sceneNames.length; ++i) {
      const at = engine._gm_web_scene_start(i);
      starts.push(at >= 0 ? seconds(at) : null);
    }
    const length = seconds(engine._gm_web_length());
    const said = JSON.stringify([starts, length]);
    if (said === current.scenesSaid) return;
    current.scenesSaid = said;
    toPage('scenes', { show: session.show, run: current.id, starts, length });
  }

  // --- the music view -----------------------------------------------------------------------

  // The view of the sample heard, RGBA at the size asked for, to the view worker (transferred).
  function drawMusic() {
    music.due = false;
    const ask = music.asked;
    if (!ask || music.drawing) return;
    music.asked = null;
    if (!music.port || !session || ask.show !== session.show || !run || run.id !== ask.run || !run.landed) return;
    const current = run;
    const short = current.started && !current.ended && current.output &&
                  current.pushed - current.played < (sound.lead.ms / 2000) * constants.sampleRateHz;
    if (short) {
      // Again shortly, unless a newer view is asked for meanwhile.
      music.asked ??= ask;
      music.due = true;
      setTimeout(drawMusic, SHORT_RETRY_MS);
      return;
    }
    const bytes = ask.width * ask.height * 4;
    const at = engine._gm_web_music_view(ask.width, ask.height, ask.heard, ask.kind ?? 0);
    if (at === 0) return;
    const pixels = pictureBuffer(bytes);
    new Uint8Array(pixels).set(engine.HEAPU8.subarray(at, at + bytes));
    post(music.port, 'musicPicture', { width: ask.width, height: ask.height, pixels }, [pixels]);
    music.drawing = true;
  }

  function askMusic(ask) {
    if (ask) music.asked = ask;
    if (music.due || music.drawing || !music.asked) return;
    music.due = true;
    setTimeout(drawMusic, 0);
  }

  // --- sound ------------------------------------------------------------------------------

  function sendSamples(current) {
    const count = engine._gm_web_audio_count();
    const first = engine._gm_web_audio() >> 2;
    for (let at = 0; current.output && at < count; at += CHUNK_SAMPLES) {
      const length = Math.min(CHUNK_SAMPLES, count - at);
      const buffer = sampleBuffers.pop() ?? new ArrayBuffer(CHUNK_SAMPLES * 4);
      const samples = new Float32Array(buffer, 0, length);
      samples.set(engine.HEAPF32.subarray(first + at, first + at + length));
      post(current.output, 'samples', { samples }, [buffer]);
    }
    engine._gm_web_audio_taken();
    current.pushed += count;
  }

  // Computes until the sound queued reaches the lead, a slice at a time.
  function pump() {
    const current = run;
    if (!current || !current.output || !current.started || current.ended || !current.landed) return;
    const rate = constants.sampleRateHz;
    const target = current.played + Math.round((sound.lead.ms / 1000) * rate);
    while (run === current && current.pushed < target && !current.ended) {
      const until = current.heardFrom + Math.min(target, current.pushed + Math.round(SLICE_SECONDS * rate));
      engine._gm_web_run_until(until * constants.ticksPerSample);
      resume();
      sendSamples(current);
      sendFrames(current);
    }
    if (run === current && current.ended) runOver(current);
  }

  // The sound output plays from here: once the whole lead is queued, so that it does not begin
  // short.
  function startSound(current) {
    current.started = true;
    pump();
    if (current.output) post(current.output, 'startSound');
  }

  // A report of the sound output: samples played by its clock, underruns, buffers to use again.
  // The page's first reports, before its first sound starts, only measure how late they come.
  function onOutputReport(current, report) {
    for (const buffer of report.spent) sampleBuffers.push(buffer);
    if (run !== current) return;
    current.played = report.played;
    const clockMs = (report.frame / constants.sampleRateHz) * 1000;
    const before = sound.lead.ms;
    sound.lead.update(clockMs, report.underruns, sound.lateness.of(performance.now(), clockMs));
    if (sound.lead.ms !== before) toPage('lead', { show: session.show, ms: Math.round(sound.lead.ms) });
    if (!current.started) {
      current.primeFrom ??= clockMs;
      if (clockMs - current.primeFrom >= PRIME_MS) {
        sound.primed = true;
        startSound(current);
      }
      return;
    }
    pump();
  }

  // The run's sound ends: the worklet plays what it has and ends.
  function closeOutput(current) {
    if (!current?.output) return;
    post(current.output, 'endSound');
    current.output.close();
    current.output = null;
  }

  // --- runs -------------------------------------------------------------------------------

  function fail(message) {
    toPage('error', { show: session?.show ?? null, message });
  }

  // The run the player asks for next, computed ahead to the frame it lands on.
  function beginRun() {
    engine._gm_web_begin_run();
    engine.gmResume = null;
    run = { id: ++runs, ended: false, landed: false, heardFrom: 0, pushed: 0, played: 0, output: null,
            started: false, primeFrom: null, scenesSaid: null };
    postState();
    runAhead(run);
  }

  // Runs ahead to the run's first frame without sound, in steps, then says it landed; a long way
  // says how far it has come to the moment it goes to.
  function runAhead(current) {
    const reportAt = performance.now() + AHEAD_REPORT_MS;
    while (run === current && !current.ended && engine._gm_web_landed_at() < 0) {
      engine._gm_web_run_until(engine._gm_web_now() + ticks(AHEAD_STEP_SECONDS));
      resume();
      if (performance.now() >= reportAt && !current.ended && engine._gm_web_landed_at() < 0) {
        const target = seconds(engine._gm_web_target());
        const share = target > 0 ? Math.min(1, seconds(engine._gm_web_now()) / target) : 1;
        toPage('seeking', { show: session.show, target, share });
        setTimeout(() => runAhead(current), 0);
        return;
      }
    }
    if (run !== current) return;
    if (current.ended) {
      afterRun(current);
      return;
    }
    current.landed = true;
    current.heardFrom = engine._gm_web_heard_from();
    sendFrames(current);
    toPage('ready', {
      show: session.show, run: current.id, landedAt: engine._gm_web_landed_at(), heardFrom: current.heardFrom,
      skippedChipTo: engine._gm_web_skips_chip_to() < 0 ? null : seconds(engine._gm_web_skips_chip_to()),
      trailBytes: engine._gm_web_trail_bytes(),
    });
    postState();
    // The sound of the run, if the page has handed its port over already.
    if (current.output && sound.primed) startSound(current);
  }

  // The run has ended: another follows (a move asked for one, or it ended before the moment its
  // landing was to be, and the next lands on its last frame), or the run watched is over, and its
  // end is where the bar ends.
  function afterRun(current) {
    closeOutput(current);
    if (engine._gm_web_run_ended() !== 0) {
      beginRun();
      return;
    }
    if (engine._gm_web_start_never_came() !== 0) {
      fail(`?t=${session.t}: the show ends before that, at ${seconds(engine._gm_web_now()).toFixed(1)} s`);
      return;
    }
    sendScenes(current);
    toPage('ended', { show: session.show, run: current.id, samples: current.pushed });
    postState();
  }

  // Computed to its end while playing: what is left of its sound goes, then the player hears of it.
  function runOver(current) {
    sendSamples(current);
    sendFrames(current);
    afterRun(current);
  }

  // The running run stops at its next edge for the one a move asked for.
  function replaceRun() {
    const current = run;
    closeOutput(current);
    if (!current || current.ended) {
      beginRun();
      return;
    }
    engine._gm_web_audio_taken();
    resume(); // the player stops it at this edge's input
    afterRun(current);
  }

  // What the player said of a move, a key or leaving: a new run, or a state to show.
  function actOn(bits) {
    if (bits < 0) return;
    if (bits & NEW_RUN) replaceRun();
    else if (bits & CHANGED) postState();
  }

  // The frame on the page's screen, where the player counts it.
  function shownBy(shown) {
    if (shown) engine._gm_web_shown(shown.run, shown.number, shown.time);
  }

  // --- the page's messages ----------------------------------------------------------------

  function newSession({ show, t, keys, paused }) {
    if (run && !run.ended) {
      engine._gm_web_stop();
      resume();
    }
    closeOutput(run);
    run = null;
    session = { show, t };
    const made = engine._gm_web_new_session(t === null ? 0 : textIn(t, 1), textIn(keys), paused ? 1 : 0);
    if (made !== 0) return fail(textOut(engine._gm_web_error()));
    beginRun();
    return undefined;
  }

  const mine = (show) => session && show === session.show && run;

  const handlers = {
    session: newSession,
    move: ({ show, move, value, shown }) => {
      if (!mine(show)) return;
      shownBy(shown);
      actOn(engine._gm_web_move(textIn(move), value ?? 0));
    },
    // The sound output starts once the page's first reports have said how late they come (later
    // runs need not wait) and the whole lead is queued.
    play: ({ show, run: id, output }) => {
      if (!mine(show) || run.id !== id || run.ended) {
        post(output, 'endSound'); // a run already replaced: its worklet ends at once
        output.close();
        return;
      }
      const current = run;
      current.output = output;
      output.onmessage = receiver('engine', { played: (report) => onOutputReport(current, report) });
      toPage('lead', { show, ms: Math.round(sound.lead.ms) });
      if (sound.primed && current.landed) startSound(current);
    },
    key: ({ show, name, pressed, repeat }) => {
      if (mine(show)) actOn(engine._gm_web_key(textIn(name), pressed ? 1 : 0, repeat ? 1 : 0));
    },
    leave: ({ show }) => {
      if (!mine(show)) return;
      const bits = engine._gm_web_leave();
      if ((bits & CHANGED) === 0) return;
      if (run.ended) {
        postState();
        return;
      }
      resume(); // the show gets the Esc at this edge's input, and stops there
      afterRun(run);
    },
    // A link to the frame on screen: its time and the keys before it (for the share button, or for
    // the save panel: the run watched so far).
    link: ({ show, shown, purpose }) => {
      if (!mine(show)) return;
      shownBy(shown);
      // Before the first frame the save panel gets the link's own keys.
      const at = engine._gm_web_shown_time();
      if (at < 0 && purpose !== 'save') return;
      const moment = Math.max(at, 0);
      toPage('linked', { show, seconds: seconds(moment), keys: textOut(engine._gm_web_link_keys(moment)), purpose });
    },
    // The sound card's level: a key, the mute button, the slider, or the volume remembered.
    volume: ({ action, percent, muted }) => {
      const gain = action === 'restore' ? engine._gm_web_volume_restore(percent, muted ? 1 : 0)
                                        : engine._gm_web_volume(textIn(action), percent ?? 0);
      toPage('level', { gain, percent: engine._gm_web_volume_percent(), muted: engine._gm_web_volume_muted() === 1 });
    },
    heardEnd: ({ show, run: id }) => {
      if (!mine(show) || run.id !== id) return;
      engine._gm_web_heard_to_the_end();
      postState();
    },
    release: ({ pixels }) => freeBuffer(pixels),
    // The port to the view: the pictures go by it (those that waited for it first, but for those of
    // runs gone), and their buffers come back by it once drawn or passed over.
    pictures: ({ port }) => {
      view.port = port;
      port.onmessage = receiver('engine', { release: handlers.release });
      for (const picture of view.waiting.splice(0)) {
        if (run && picture.run === run.id) sendPicture(picture);
        else freeBuffer(picture.pixels);
      }
    },
    // The music view's pictures come back once drawn: the latest view asked for is drawn next.
    musicPort: ({ port }) => {
      music.port = port;
      port.onmessage = receiver('engine', {
        release: (m) => {
          handlers.release(m);
          music.drawing = false;
          askMusic(null);
        },
      });
    },
    music: askMusic,
  };

  return { constants, onShowEnded, handle: receiver('engine', handlers) };
}
