// The viewer's keys, clicks and taps, found in the engine's input table (constants.input: every
// DOM key code with its key list name, and the bindings of the page's keys), which says what each
// does; nothing here decides it. A binding acts (a move of the player's, the volume, the link to
// a moment, the music view, fullscreen, the help, Esc); every other key goes to the engine as the
// show's, pressed or let go, and the player there keeps it until the show plays.
//
// What is the browser's stays the browser's: keys with Ctrl or the system key, Tab (the focus
// moves), typing in a text field, and a focused control's own keys (Enter and Space on a button,
// the arrows, Home, End and the page keys on a slider). The picture can take the focus too: then
// every key but Tab is the show's or the player's.
//
// A tap on the picture is Space, after the short wait that tells it from a double tap, which is
// fullscreen only; a double click is fullscreen. While the show does not play, a click or a tap
// starts it.
const ESC_AFTER_FULLSCREEN_MS = 300;
// A second tap within this long makes a double tap.
export const DOUBLE_TAP_MS = 300;
// A focused control's own keys.
const BUTTON_KEYS = new Set(['Enter', 'NumpadEnter', 'Space']);
const SLIDER_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

// The input table by DOM code: { name, bindings: [{ modifier, action, move, value, repeats }] }.
export function keysByCode(input) {
  const byName = new Map();
  for (const binding of input.keys) {
    if (!byName.has(binding.key)) byName.set(binding.key, []);
    byName.get(binding.key).push(binding);
  }
  const byCode = new Map();
  for (const [code, name] of Object.entries(input.codes)) byCode.set(code, { name, bindings: byName.get(name) ?? [] });
  return byCode;
}

// The binding a key has with the modifiers held, one with a modifier before one without.
export function bindingFor(key, { shiftKey, altKey }) {
  const withModifier = key.bindings.find((b) => (b.modifier === 'shift' && shiftKey && !altKey) || (b.modifier === 'alt' && altKey));
  return withModifier ?? key.bindings.find((b) => b.modifier === '' && !altKey) ?? null;
}

function controlTakes(target, code) {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement && target.type === 'range') return SLIDER_KEYS.has(code) || BUTTON_KEYS.has(code);
  if (target instanceof HTMLInputElement && target.type === 'text' && !target.readOnly) return true;
  return (target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement) && BUTTON_KEYS.has(code);
}

// `input`: the engine's input table; `act(binding)`: a binding acts; `showKey(name, pressed,
// repeat)`: a key for the show; `gesture()`: a click or a tap that starts the show (or plays it
// again); `playing()`: whether the show plays; `closeOpen()`: closes what is open (the help),
// true when something was; `leave()`: Esc, when nothing is open.
export function listen({ stage, fullscreenButton, input, act, showKey, gesture, playing, closeOpen, leave, onGesture }) {
  const byCode = keysByCode(input);
  let leftFullscreenAt = -Infinity;

  const toggleFullscreen = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  };

  // Esc: the help, then fullscreen; otherwise the show gets it and ends. A browser may leave
  // fullscreen on Esc by itself and then pass the key on as well: that Esc only left fullscreen.
  function escape() {
    if (closeOpen()) return;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (performance.now() - leftFullscreenAt > ESC_AFTER_FULLSCREEN_MS) leave();
  }

  function actOn(binding) {
    if (binding.action === 'fullscreen') toggleFullscreen();
    else if (binding.action === 'leave') escape();
    else act(binding);
  }

  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.code === 'Tab') return; // the browser's
    if (controlTakes(event.target, event.code)) return;
    const key = byCode.get(event.code);
    if (!key) return;
    event.preventDefault();
    onGesture();
    const binding = bindingFor(key, event);
    if (binding) {
      if (!event.repeat || binding.repeats) actOn(binding);
      return;
    }
    showKey(key.name, true, event.repeat);
  });

  window.addEventListener('keyup', (event) => {
    if (event.code === 'Tab' || controlTakes(event.target, event.code)) return;
    const key = byCode.get(event.code);
    if (!key || bindingFor(key, event)) return;
    event.preventDefault();
    showKey(key.name, false, false);
  });

  // Taps: Space once a tap is known not to be the first of a double tap; held past that wait,
  // Space is held until the finger lifts.
  let tap = null; // { timer, down, held }
  const pressSpace = () => {
    tap.held = true;
    showKey('space', true, false);
  };
  let lastTouchAt = -Infinity;
  stage.addEventListener('pointerdown', (event) => {
    onGesture();
    if (event.pointerType === 'touch') lastTouchAt = performance.now();
    if (!playing()) {
      gesture();
      return;
    }
    if (event.pointerType !== 'touch') return;
    if (tap && !tap.held) {
      // The second tap: fullscreen, and no Space.
      clearTimeout(tap.timer);
      tap = null;
      toggleFullscreen();
      return;
    }
    tap = { down: true, held: false, timer: setTimeout(pressSpace, DOUBLE_TAP_MS) };
  });
  const touchUp = (event) => {
    if (event.pointerType !== 'touch' || !tap) return;
    tap.down = false;
    if (tap.held) {
      showKey('space', false, false);
      tap = null;
      return;
    }
    // A short tap: Space pressed and let go once the wait is over, unless a second tap comes.
    clearTimeout(tap.timer);
    const pending = tap;
    pending.timer = setTimeout(() => {
      if (tap !== pending) return;
      tap = null;
      showKey('space', true, false);
      showKey('space', false, false);
    }, DOUBLE_TAP_MS);
  };
  // A click on the picture leaves the focus where it was: the picture takes it from the keyboard
  // (Tab), and shows it then.
  stage.addEventListener('mousedown', (event) => event.preventDefault());
  stage.addEventListener('pointerup', touchUp);
  stage.addEventListener('pointercancel', touchUp);
  stage.addEventListener('dblclick', () => {
    // A touch's double tap has been taken as one already.
    if (performance.now() - lastTouchAt > 2 * DOUBLE_TAP_MS) toggleFullscreen();
  });
  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
  });
}
