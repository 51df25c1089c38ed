// The save panel: a dialog that makes, in the browser, the files the native program makes, from
// the run being watched (its keys: the link's script and the viewer's keys before the frame on
// screen, as the share link has them) and a range of it: the video (with the music view or not),
// the sound, the stems, the FM logs and the picture on screen. The saving worker (save_worker.js)
// makes the file while the show plays on; it arrives as a download named for what it holds, or,
// cancelled, closed or failed, not at all: the worker is ended and nothing of it is kept.
//
// Keys typed in the dialog are its own (its fields take digits, the arrows and Enter): none reaches
// the player's keys or the show. Esc closes it, as "cancel" does.
import { post, receiver } from './protocol.js';
import { CHOICES } from './save_files.js';
import { setData } from './state.js';

// A stop time within this of the run's end is its end: the run is saved to its own end.
const END_SLACK_S = 0.0005;
// The engine gives the run's keys at once; a save waits this long for them.
const KEYS_WAIT_MS = 10000;

const element = (id) => document.getElementById(id);

// "115.03": seconds as the fields show them, to the millisecond.
const secondsText = (seconds) => String(Math.round(seconds * 1000) / 1000);

// `askKeys()`: asks the engine for the keys of the run watched; `linked(message)` gives the answer
// to the panel. `pictureSize()`: the picture's size on screen in the display's pixels. The page
// opens it (`open()`) from the bar's save button and its key.
export function createSavePanel({ askKeys, pictureSize }) {
  const button = element('save');
  const dialog = element('save-dialog');
  const what = element('save-what');
  const from = element('save-from');
  const until = element('save-until');
  const note = element('save-note');
  const noVideo = element('save-no-video');
  const why = element('save-why');
  const progress = element('save-progress');
  const status = element('save-status');
  const start = element('save-start');
  const cancel = element('save-cancel');

  let worker = null;
  let plans = null; // the video each choice makes here, once the worker has said: { text, extension } or { why }
  let saving = false;
  let keysWanted = null; // resolves with the engine's { seconds, keys }

  const setState = (value) => setData('saveState', value);

  // --- the worker ------------------------------------------------------------------------------

  function ensureWorker() {
    if (worker) return worker;
    worker = new Worker('save_worker.js', { type: 'module' });
    worker.onmessage = receiver('page', {
      videoPlans: (m) => {
        plans = m.plans;
        describe();
      },
      saving: onProgress,
      saved: onSaved,
      saveFailed: (m) => finished('failed', null, m.why),
    });
    worker.onerror = (event) => {
      event.preventDefault();
      finished('failed', null, "the saving worker (save_worker.js) did not load");
    };
    post(worker, 'videoFormats');
    return worker;
  }

  // Ends a save under way, if any: its worker and all it made go.
  function stop() {
    if (!saving) return;
    saving = false;
    worker?.terminate();
    worker = null;
    keysWanted = null;
    showBusy(false);
    setState('cancelled');
  }

  // --- what the panel says ---------------------------------------------------------------------

  function refuse(text, field = null) {
    why.textContent = text;
    why.hidden = !text;
    for (const input of [from, until]) input.removeAttribute('aria-invalid');
    if (field) field.setAttribute('aria-invalid', 'true');
    if (text) setState('refused');
  }

  // The note under the choice: the file it makes (for a video, which one this browser makes, or why
  // it makes none).
  function describe() {
    const choice = what.value;
    const picture = CHOICES[choice].picture === true;
    from.disabled = until.disabled = picture || saving;
    for (const option of what.options) {
      const plan = plans?.[option.value];
      option.disabled = CHOICES[option.value].video === true && plan?.why !== undefined;
    }
    // No video here: said, and the sound is the first choice.
    const why = plans?.video?.why ?? plans?.music?.why;
    noVideo.hidden = !why;
    noVideo.textContent = why ? `No video here: ${why}. Sound, stems, FM logs and the picture still save.` : '';
    if (what.selectedOptions[0]?.disabled) {
      what.value = 'wav';
      describe();
      return;
    }
    if (CHOICES[choice].video) {
      const plan = plans?.[choice];
      note.textContent = !plan ? 'asking this browser which video it can make…'
        : plan.why ? `No video here: ${plan.why}. Sound, stems, FM logs and the picture still save.` : `Makes ${plan.text}.`;
    } else if (picture) {
      note.textContent = 'Makes a PNG of the frame on screen at 4:3, scaled sharply, as large as it is shown and at ' +
                         'least 1280 \u00d7 960 (as the window\u2019s Ctrl+F5 saves it); "from" and "until" are not used.';
    } else {
      note.textContent = {
        wav: 'Makes a WAV file of the sound, 48 kHz, 16 bits, mono: byte for byte what the native program\u2019s --wav writes.',
        stems: 'Makes a ZIP of each FM channel\u2019s sound, channel-N.wav (channels silent the whole range have none): ' +
               'byte for byte what --stems writes.',
        vgm: 'Makes a VGM 1.71 file of every FM register write: byte for byte what --capture-fm writes.',
        dro: 'Makes a DOSBox raw OPL 2.0 file of every FM register write: byte for byte what --capture-fm writes.',
      }[choice];
    }
    start.disabled = saving || (CHOICES[choice].video === true && !plans?.[choice]?.text);
  }

  function showBusy(busy) {
    progress.hidden = !busy;
    what.disabled = busy;
    describe();
    if (!busy) return;
    progress.value = 0;
    progress.removeAttribute('aria-valuetext');
  }

  const runLength = () => {
    const length = Number(document.documentElement.dataset.length);
    return Number.isFinite(length) && length > 0 ? length : null;
  };

  function onProgress({ done, total, seconds }) {
    if (!saving) return;
    progress.max = Math.max(total, 1e-9);
    progress.value = done;
    const speed = seconds > 0 ? done / seconds : 0;
    const left = speed > 0 ? Math.max(0, (total - done) / speed) : null;
    const text = `${done.toFixed(1)} s of ${total.toFixed(1)} s made, ${speed.toFixed(1)} \u00d7 real time` +
                 (left === null ? '' : `, ${Math.ceil(left)} s left`);
    progress.setAttribute('aria-valuetext', text);
    status.textContent = text;
  }

  function download(file, name) {
    const url = URL.createObjectURL(file);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    // The download has its bytes by then; the page lets go of them.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function onSaved({ file, name, seconds }) {
    if (!saving) return;
    download(file, name);
    const size = file.size >= 1 << 20 ? `${(file.size / (1 << 20)).toFixed(1)} MB` : `${Math.ceil(file.size / 1024)} kB`;
    finished('saved', `saved ${name} (${size}) in ${seconds.toFixed(1)} s`, null);
    setData('saved', name);
    setData('savedSeconds', seconds.toFixed(3)); // how long it took (for the benchmark)
  }

  function finished(state, text, failure) {
    if (!saving && state !== 'failed') return;
    saving = false;
    showBusy(false);
    status.textContent = text ?? '';
    if (failure) refuse(`not saved: ${failure}`);
    setState(state);
    start.focus();
  }

  // --- a save ------------------------------------------------------------------------------------

  // The range asked for, or a refusal with its reason: { from, until (null: to the run's end), total }.
  function range(length) {
    const read = (input) => (input.value.trim() === '' ? NaN : Number(input.value));
    const first = read(from);
    const last = read(until);
    if (!Number.isFinite(first) || first < 0) return { refused: '"from" must be a number of seconds from 0 on', field: from };
    if (!Number.isFinite(last)) return { refused: '"until" must be a number of seconds', field: until };
    if (last <= first) return { refused: 'the range is empty: "until" must be later than "from"', field: until };
    if (first >= length) return { refused: `the run ends at ${secondsText(length)} s, before "from"`, field: from };
    if (last > length + END_SLACK_S) {
      return { refused: `the run ends at ${secondsText(length)} s: "until" can be at most that`, field: until };
    }
    const toEnd = last >= length - END_SLACK_S;
    return { from: first, until: toEnd ? null : last, total: (toEnd ? length : last) - first };
  }

  async function begin() {
    if (saving) return;
    refuse('');
    const choice = what.value;
    const picture = CHOICES[choice].picture === true;
    const length = runLength();
    if (length === null) {
      refuse("the run's length is not known yet: wait until the show has loaded");
      return;
    }
    const asked = picture ? { from: 0, until: null, total: 0 } : range(length);
    if (asked.refused) {
      refuse(asked.refused, asked.field);
      return;
    }
    saving = true;
    setState('saving');
    status.textContent = 'starting…';
    showBusy(true);
    cancel.focus(); // the save button is off while it saves
    const linked = await new Promise((resolve) => {
      keysWanted = resolve;
      askKeys();
      setTimeout(() => resolve(null), KEYS_WAIT_MS);
    });
    if (!saving) return;
    if (!linked) {
      finished('failed', null, "the show's engine did not give the run's keys");
      return;
    }
    const size = pictureSize();
    post(ensureWorker(), 'save', {
      what: choice, keys: linked.keys, from: picture ? linked.seconds : asked.from, until: asked.until,
      width: size.width, height: size.height, total: asked.total,
    });
  }

  function open() {
    if (dialog.open) return;
    ensureWorker();
    refuse('');
    if (!saving) {
      status.textContent = '';
      from.value = '0';
      const length = runLength();
      until.value = length === null ? '' : secondsText(length);
      setState('open');
    }
    describe();
    dialog.showModal();
    what.focus();
  }

  start.addEventListener('click', begin);
  cancel.addEventListener('click', () => {
    stop();
    dialog.close();
  });
  what.addEventListener('change', () => {
    refuse('');
    describe();
  });
  // Closed by "cancel", by Esc or otherwise: the save under way goes with it, at once.
  dialog.addEventListener('cancel', stop);
  dialog.addEventListener('close', () => {
    if (saving) stop();
    else if (document.documentElement.dataset.saveState !== 'cancelled') setState('closed');
    button.focus();
  });
  // While the dialog is open every key is its own: none reaches the page's keys (input.js, on the
  // window too) or the show, wherever the focus is; what a key does in a field, and Esc closing
  // the dialog, are the browser's own and stay. Enter in a field saves.
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (!dialog.open) return;
      event.stopPropagation();
      if (type === 'keydown' && event.key === 'Enter' && event.target instanceof HTMLInputElement) {
        event.preventDefault();
        begin();
      }
    }, true);
  }
  for (const choice of Object.keys(CHOICES)) {
    if (!what.querySelector(`option[value="${choice}"]`)) throw new Error(`the save panel has no choice ${choice}`);
  }

  return {
    open,
    // The engine's answer to askKeys().
    linked(message) {
      const resolve = keysWanted;
      keysWanted = null;
      resolve?.(message);
    },
  };
}
