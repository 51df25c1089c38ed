// The page's side of the show: loads the engine, turns the page's clicks, keys and touches into
// the emulated PC's keyboard, sends the sound to an AudioWorklet and shows, once per display
// refresh, the frame that belongs to the sound being heard. The sound card's clock is the
// master: the engine computes only a little ahead of what the worklet has played.
//
// State for people and tests: the status line, and on <html> data-state (loading, ready,
// playing, paused, ended, error), data-frame (the frame on screen, numbered from the show's
// start as --frames numbers its files) and data-underruns (sound blocks that came late).
'use strict';

(() => {
  const SAMPLE_RATE = 49716;
  const TICKS_PER_SAMPLE = 288;
  const CRYSTAL_HZ = 14318180;
  const LEAD_SECONDS = 0.04; // sound queued ahead of the worklet
  const SEEK_STEP_SECONDS = 2; // a link to a moment computes up to it in steps this long
  // The end scroller repeats until the viewer leaves, so any time is in the show; computing up
  // to it takes about a twentieth of it.
  const LATEST_START_SECONDS = 600;
  const ESC_AFTER_FULLSCREEN_MS = 300;

  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const view = document.getElementById('view');
  const screen = document.getElementById('screen');
  const screenContext = screen.getContext('2d');
  const viewContext = view.getContext('2d');
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d');
  const message = document.getElementById('message');
  const statusLine = document.getElementById('status');
  const errorLine = document.getElementById('error');
  const help = document.getElementById('help');
  const helpButton = document.getElementById('help-button');

  // DOM key codes (physical positions) to the emulated keyboard's key names.
  const NAMED_CODES = {
    Space: 'space', Escape: 'esc', Enter: 'enter', NumpadEnter: 'enter', Tab: 'tab',
    Backspace: 'backspace', Minus: 'minus', Equal: 'equals', BracketLeft: 'leftbracket',
    BracketRight: 'rightbracket', Semicolon: 'semicolon', Quote: 'apostrophe', Backquote: 'grave',
    Backslash: 'backslash', Comma: 'comma', Period: 'period', Slash: 'slash',
    ShiftLeft: 'lshift', ShiftRight: 'rshift', ControlLeft: 'lctrl', ControlRight: 'rctrl',
    AltLeft: 'lalt', AltRight: 'ralt', CapsLock: 'capslock', ArrowUp: 'up', ArrowDown: 'down',
    ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end', PageUp: 'pageup',
    PageDown: 'pagedown', Insert: 'insert', Delete: 'delete',
  };
  function keyName(code) {
    if (NAMED_CODES[code]) return NAMED_CODES[code];
    let m = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code) || /^(F[0-9]{1,2})$/.exec(code);
    return m ? m[1].toLowerCase() : null;
  }

  let engine = null;
  let leftFullscreenAt = -Infinity; // performance.now() when fullscreen last ended
  let audio = null; // the AudioContext, made on the first gesture
  let show = null; // the show being played

  function setState(state) {
    root.dataset.state = state;
  }

  function say(text) {
    message.textContent = text;
    message.hidden = text === '';
  }

  // The error line, in the bar and over the picture; the sound stops.
  function fail(text) {
    setState('error');
    errorLine.textContent = text;
    errorLine.title = text;
    errorLine.hidden = false;
    statusLine.hidden = true;
    say(text);
    if (show && show.node) show.node.disconnect();
  }

  // The link's settings. A '+' in the query is a plus (?keys=space@30+2 holds space 2 s), not
  // the space that form encoding makes of it. The start time is read by the engine's reader of
  // show times, as --from reads its own.
  function readLink() {
    const params = new URLSearchParams(location.search.replace(/\+/g, '%2B'));
    for (const name of params.keys()) {
      if (!['t', 'keys', 'paused'].includes(name)) throw new Error(`?${name}: not a setting of this page (t, keys, paused)`);
    }
    const link = { startSeconds: 0, keys: params.get('keys') || '', paused: params.has('paused') };
    if (link.keys.startsWith('@')) {
      throw new Error(`?keys=${link.keys}: a page reads no key-list files; give the list itself, such as ?keys=space@12.5`);
    }
    if (params.has('t')) {
      const t = params.get('t');
      link.startSeconds = engine.ccall('gm_web_read_seconds', 'number', ['string'], [t]);
      if (link.startSeconds < 0) {
        throw new Error(`?t=${t}: the start time must be a number of seconds from 0 on, such as ?t=48.5`);
      }
      if (link.startSeconds > LATEST_START_SECONDS) {
        throw new Error(`?t=${t}: a link starts at most ${LATEST_START_SECONDS} s into the show`);
      }
    }
    return link;
  }

  // --- the engine -------------------------------------------------------------------------

  function resumeEngine() {
    const resume = engine.gmResume;
    engine.gmResume = null;
    if (resume) resume();
    else engine._gm_web_run();
  }

  function newShow(link) {
    if (engine.ccall('gm_web_new_show', 'number', ['string', 'number'], [link.keys, link.startSeconds]) !== 0) {
      throw new Error(engine.UTF8ToString(engine._gm_web_error()).replace(/^--keys: /, 'bad ?keys=: ').replace(/--keys /g, '?keys='));
    }
    engine.gmResume = null;
    return {
      link,
      startTicks: engine._gm_web_start_ticks(),
      firstSample: engine._gm_web_first_sample(),
      ended: false, // the engine's show has ended
      exitCode: 0,
      pushed: 0, // samples sent to the worklet
      played: 0, // samples the worklet had played at its last report
      reportTime: 0, // the context time of that report
      underruns: 0,
      node: null,
      shownNumber: 0,
      maxLatencyMs: 0,
      viewerLeft: false,
    };
  }

  // Called by the engine when its show has ended (the program's end, or stopped).
  function onShowEnded(exitCode) {
    if (!show) return;
    show.ended = true;
    show.exitCode = exitCode;
  }

  // Computes up to the start time in steps, so that the page stays responsive.
  function seek(current) {
    return new Promise((resolve, reject) => {
      const step = () => {
        if (show !== current) return reject(new Error('superseded'));
        const now = engine._gm_web_now();
        const target = Math.min(current.startTicks, now + SEEK_STEP_SECONDS * CRYSTAL_HZ);
        engine._gm_web_run_until(target);
        resumeEngine();
        if (current.ended) {
          return reject(new Error(`?t=${current.link.startSeconds}: the show ends before that, at ` +
                                  `${(engine._gm_web_now() / CRYSTAL_HZ).toFixed(1)} s`));
        }
        if (engine._gm_web_latest_edge() >= 0) return resolve();
        say(`seeking ${(now / CRYSTAL_HZ).toFixed(0)} s …`);
        setTimeout(step, 0);
      };
      step();
    });
  }

  // --- the sound --------------------------------------------------------------------------

  // Samples the listener has heard, estimated from the worklet's last report and the
  // context's clock since, less the output's latency.
  function heardSamples(current) {
    if (!audio || !current.node) return 0;
    const sinceReport = Math.max(0, audio.currentTime - current.reportTime) * SAMPLE_RATE;
    const played = Math.min(current.pushed, current.played + Math.min(sinceReport, 1024));
    const latency = (audio.outputLatency || audio.baseLatency || 0) * SAMPLE_RATE;
    return Math.max(0, played - latency);
  }

  function sendAudio(current) {
    const count = engine._gm_web_audio_count();
    if (count > 0) {
      const first = engine._gm_web_audio() >> 2;
      const samples = engine.HEAPF32.slice(first, first + count);
      engine._gm_web_audio_taken();
      if (current.node) current.node.port.postMessage({ samples }, [samples.buffer]);
      current.pushed += count;
    }
    if (current.ended && current.node) current.node.port.postMessage({ end: true });
  }

  // Keeps the engine LEAD_SECONDS ahead of the worklet.
  function pump(current) {
    if (show !== current || current.ended || root.dataset.state !== 'playing') return;
    const sinceReport = Math.max(0, audio.currentTime - current.reportTime) * SAMPLE_RATE;
    const played = Math.min(current.pushed, current.played + Math.min(sinceReport, 1024));
    const lead = LEAD_SECONDS * SAMPLE_RATE;
    if (current.pushed - played >= lead) return;
    engine._gm_web_run_until((current.firstSample + played + lead) * TICKS_PER_SAMPLE);
    resumeEngine();
    sendAudio(current);
    const latencyMs = ((current.pushed - played) / SAMPLE_RATE + (audio.outputLatency || audio.baseLatency || 0)) * 1000;
    current.maxLatencyMs = Math.max(current.maxLatencyMs, latencyMs);
    root.dataset.latency = current.maxLatencyMs.toFixed(0);
  }

  async function openAudio() {
    if (!audio) {
      audio = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'interactive' });
      await audio.audioWorklet.addModule('audio_worklet.js');
    }
    if (audio.state !== 'running') await audio.resume();
  }

  // --- the picture ------------------------------------------------------------------------

  // The frame at the show time heard, on #screen at its own size and on the view scaled sharp:
  // each pixel repeated a whole number of times up to at least the view's size, then smoothed
  // down to it, at 4:3.
  function present(current, force) {
    const ticks = (current.firstSample + heardSamples(current)) * TICKS_PER_SAMPLE;
    const number = engine._gm_web_frame_at(ticks);
    if (number === 0 || (number === current.shownNumber && !force)) return;
    const width = engine._gm_web_frame_width();
    const height = engine._gm_web_frame_height();
    const pixels = engine._gm_web_frame_rgba();
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    const bytes = new Uint8ClampedArray(engine.HEAPU8.buffer, pixels, width * height * 4);
    screenContext.putImageData(new ImageData(new Uint8ClampedArray(bytes), width, height), 0, 0);
    current.shownNumber = number;
    root.dataset.frame = String(number);
    statusLine.textContent = `${(engine._gm_web_frame_time() / CRYSTAL_HZ).toFixed(1)} s · frame ${number}`;
    drawView();
  }

  function drawView() {
    const boxWidth = stage.clientWidth;
    const boxHeight = stage.clientHeight;
    const cssWidth = Math.max(1, Math.floor(Math.min(boxWidth, (boxHeight * 4) / 3)));
    const cssHeight = Math.max(1, Math.floor((cssWidth * 3) / 4));
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(cssWidth * ratio);
    const height = Math.round(cssHeight * ratio);
    if (view.width !== width || view.height !== height) {
      view.width = width;
      view.height = height;
      view.style.width = `${cssWidth}px`;
      view.style.height = `${cssHeight}px`;
    }
    const across = Math.max(1, Math.ceil(width / screen.width));
    const down = Math.max(1, Math.ceil(height / screen.height));
    if (enlarged.width !== screen.width * across || enlarged.height !== screen.height * down) {
      enlarged.width = screen.width * across;
      enlarged.height = screen.height * down;
    }
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(screen, 0, 0, enlarged.width, enlarged.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'high';
    viewContext.drawImage(enlarged, 0, 0, width, height);
  }

  function animate(current) {
    if (show !== current || root.dataset.state !== 'playing') return;
    pump(current);
    present(current, false);
    if (current.ended && heardSamples(current) >= current.pushed) return finish(current);
    requestAnimationFrame(() => animate(current));
  }

  // --- the show's course ------------------------------------------------------------------

  async function prepare(link) {
    setState('loading');
    say('loading…');
    const current = newShow(link);
    show = current;
    await seek(current);
    present(current, true);
    if (link.paused) {
      setState('paused');
      say('');
    } else {
      setState('ready');
      say('click or press a key to start');
    }
  }

  async function play() {
    const current = show;
    setState('loading');
    await openAudio();
    if (show !== current) return;
    const node = new AudioWorkletNode(audio, 'gravel-moon-output', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (event) => {
      const report = event.data;
      current.played = report.played;
      current.reportTime = report.frame / SAMPLE_RATE;
      if (report.underruns !== current.underruns) {
        current.underruns = report.underruns;
        root.dataset.underruns = String(report.underruns);
      }
      pump(current);
    };
    node.connect(audio.destination);
    current.node = node;
    current.reportTime = audio.currentTime;
    setState('playing');
    say('');
    // The first LEAD_SECONDS (with what the seek computed at the start time) in one message,
    // before the worklet asks.
    pump(current);
    animate(current);
  }

  function finish(current) {
    if (current.node) {
      current.node.disconnect();
      current.node.port.onmessage = null;
    }
    setState('ended');
    say('click to watch again');
  }

  function leave() {
    const current = show;
    current.viewerLeft = true;
    if (!current.ended) {
      engine._gm_web_stop();
      resumeEngine();
    }
    finish(current);
  }

  async function watchAgain() {
    await prepare({ ...show.link, paused: false });
    await play();
  }

  // What a click, a key or a tap does in each state.
  function gesture() {
    const state = root.dataset.state;
    const run = (promise) => promise.catch((error) => fail(error.message));
    if (state === 'ready' || state === 'paused') run(play());
    else if (state === 'ended') run(watchAgain());
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // --- events -----------------------------------------------------------------------------

  window.addEventListener('keydown', (event) => {
    const state = root.dataset.state;
    if (event.ctrlKey || event.metaKey) return; // the browser's own shortcuts
    if (event.code === 'KeyF' && !event.repeat) toggleFullscreen();
    if (state !== 'playing') {
      if (event.code !== 'KeyF' && event.code !== 'Escape' && !event.repeat) gesture();
      return;
    }
    const name = keyName(event.code);
    if (name) event.preventDefault();
    if (event.repeat) return; // the PC's keyboard repeats by itself; the emulated one does not
    if (event.code === 'Escape') {
      if (document.fullscreenElement) document.exitFullscreen();
      // A browser may leave fullscreen on Esc by itself and then pass the key on as well: that
      // Esc only left fullscreen.
      else if (performance.now() - leftFullscreenAt > ESC_AFTER_FULLSCREEN_MS) leave();
      return;
    }
    if (name) engine.ccall('gm_web_key', 'number', ['string', 'number'], [name, 1]);
  });

  window.addEventListener('keyup', (event) => {
    if (root.dataset.state !== 'playing') return;
    const name = keyName(event.code);
    if (!name || event.code === 'Escape') return;
    event.preventDefault();
    engine.ccall('gm_web_key', 'number', ['string', 'number'], [name, 0]);
  });

  stage.addEventListener('pointerdown', (event) => {
    if (root.dataset.state === 'playing') {
      if (event.pointerType === 'touch') engine.ccall('gm_web_key', 'number', ['string', 'number'], ['space', 1]);
      return;
    }
    gesture();
  });
  const touchUp = (event) => {
    if (root.dataset.state === 'playing' && event.pointerType === 'touch') {
      engine.ccall('gm_web_key', 'number', ['string', 'number'], ['space', 0]);
    }
  };
  stage.addEventListener('pointerup', touchUp);
  stage.addEventListener('pointercancel', touchUp);
  stage.addEventListener('dblclick', toggleFullscreen);
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  helpButton.addEventListener('click', () => {
    help.hidden = !help.hidden;
    helpButton.setAttribute('aria-expanded', String(!help.hidden));
  });
  window.addEventListener('resize', () => {
    if (show && show.shownNumber) drawView();
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
    if (show && show.shownNumber) drawView();
  });

  // Anything that goes wrong later (in the engine, say) still ends on the error line.
  const failUnexpectedly = (what) => {
    if (root.dataset.state !== 'error') fail(`the show stopped: ${what}`);
  };
  window.addEventListener('error', (event) => failUnexpectedly(event.message));
  window.addEventListener('unhandledrejection', (event) => failUnexpectedly(event.reason?.message ?? String(event.reason)));

  // --- start ------------------------------------------------------------------------------

  const SERVE_HINT = 'serve this folder from a web server (bash tools/setup.sh web), with ' +
                     'gravel-moon.js and gravel-moon.wasm beside index.html';

  async function loadEngine() {
    if (typeof createGravelMoon !== 'function') throw new Error(`the engine (gravel-moon.js) did not load: ${SERVE_HINT}`);
    try {
      return await createGravelMoon({ onShowEnded });
    } catch (error) {
      const why = error.message.replace(/\. Build with.*$/, '').replace(/^Aborted\((.*)\)$/, '$1');
      throw new Error(`the engine (gravel-moon.wasm) did not load (${why}): ${SERVE_HINT}`);
    }
  }

  (async () => {
    try {
      engine = await loadEngine();
      await prepare(readLink());
    } catch (error) {
      fail(error.message);
    }
  })();
})();
