// The viewer's keys, clicks and taps. The player's keys (K pause and play, the arrows left and
// right 5 s back and on, Home the start, the period and the comma a frame on and back, Page Down
// and Page Up the next scene and this one, the digits 0 to 9 tenths of the run, M mute, the arrows
// up and down the volume, S a link to the moment) are the page's; while the show plays, other
// keys go to the emulated PC's keyboard
// by their physical position (DOM key codes, as the window uses scan codes) and a tap on the
// picture is Space; otherwise a click, a tap or a key starts the show. F, a double click and the
// button toggle fullscreen; Esc leaves fullscreen, and a second Esc ends the show.
const ESC_AFTER_FULLSCREEN_MS = 300;
// Keys that do not start the show: fullscreen, Esc, and Tab and the modifiers (Shift+Tab), which
// move the focus, to the poster's play button among others.
const NOT_A_START = new Set(['KeyF', 'Escape', 'Tab']);
const MODIFIER_KEYS = new Set(['Shift', 'Alt', 'AltGraph', 'Control', 'Meta']);

// DOM key codes to the emulated keyboard's key names (the names of --keys).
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

export function keyName(code) {
  if (NAMED_CODES[code]) return NAMED_CODES[code];
  const m = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code) || /^(F[0-9]{1,2})$/.exec(code);
  return m ? m[1].toLowerCase() : null;
}

// The player's keys: what each does (a move of the player's by its name, or the page's own
// mute, louder, softer, share and the music view), whether it repeats while held, and a move's value.
const PLAYER_KEYS = {
  KeyK: ['playOrPause', false], ArrowLeft: ['back', true], ArrowRight: ['ahead', true], Home: ['toStart', false],
  Period: ['frameOn', true], Comma: ['frameBack', true], PageDown: ['nextScene', false], PageUp: ['thisScene', false],
  KeyM: ['mute', false], ArrowUp: ['louder', true], ArrowDown: ['softer', true], KeyS: ['share', false],
  KeyV: ['musicView', false],
};
for (let digit = 0; digit <= 9; ++digit) PLAYER_KEYS[`Digit${digit}`] = ['tenths', false, digit];

// `playing()`: whether keys go to the show; `showKey(name, pressed)`, `gesture()` (start or
// watch again), `leave()` (end the show); `player.act(action, value)` acts, and `player.ready()`
// says whether it may now.
export function listen({ stage, fullscreenButton, playing, showKey, gesture, leave, player }) {
  let leftFullscreenAt = -Infinity;

  const toggleFullscreen = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  };

  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey) return; // the browser's own shortcuts
    if (event.target instanceof HTMLInputElement && event.target.type === 'text' && !event.target.readOnly) return;
    const action = PLAYER_KEYS[event.code];
    if (action) {
      event.preventDefault();
      if ((!event.repeat || action[1]) && player.ready()) player.act(action[0], action[2] ?? 0);
      return;
    }
    if (event.code === 'KeyF' && !event.repeat) toggleFullscreen();
    if (!playing()) {
      if (!event.repeat && !NOT_A_START.has(event.code) && !MODIFIER_KEYS.has(event.key)) gesture();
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
    if (name) showKey(name, true);
  });

  window.addEventListener('keyup', (event) => {
    if (!playing() || PLAYER_KEYS[event.code]) return;
    const name = keyName(event.code);
    if (!name || event.code === 'Escape') return;
    event.preventDefault();
    showKey(name, false);
  });

  stage.addEventListener('pointerdown', (event) => {
    if (!playing()) gesture();
    else if (event.pointerType === 'touch') showKey('space', true);
  });
  const touchUp = (event) => {
    if (playing() && event.pointerType === 'touch') showKey('space', false);
  };
  stage.addEventListener('pointerup', touchUp);
  stage.addEventListener('pointercancel', touchUp);
  stage.addEventListener('dblclick', toggleFullscreen);
  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) leftFullscreenAt = performance.now();
  });
}
