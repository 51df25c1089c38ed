// The control bar: play/pause, the bar to drag to a moment (its chapters marked where the scenes
// start, each naming its scene on hover and focus and going there on a click), mute and the
// volume (remembered from visit to visit), the link to the moment on screen, and play, pause and
// seeking for the system's media keys and a phone's lock screen (the Media Session), the same
// moves as K and the arrows. What each does is the page's (`actions`); the volume's rule and the
// scenes' names are the engine's.
import { setData } from './state.js';

const VOLUME_KEY = 'gravel-moon-volume';

// "1:05": a show time as minutes and seconds.
export function clockText(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function remembered() {
  try {
    const saved = JSON.parse(localStorage.getItem(VOLUME_KEY));
    if (saved && typeof saved.volume === 'number' && saved.volume >= 0 && saved.volume <= 1) {
      return { volume: saved.volume, muted: saved.muted === true };
    }
  } catch {
    // no storage, or something else in it: the default
  }
  return { volume: 1, muted: false };
}

// `actions`: pauseOrPlay(), play(), pause(), seekTo(seconds), back(), ahead(), volume(action,
// percent) (the engine's: mute, louder, quieter, set), restoreVolume(percent, muted), share().
export function createControls(actions) {
  const playButton = document.getElementById('play');
  const seek = document.getElementById('seek');
  const marks = document.getElementById('marks');
  const muteButton = document.getElementById('mute');
  const volumeRange = document.getElementById('volume');
  const shared = document.getElementById('shared');
  const sharedLink = document.getElementById('shared-link');
  const sharedNote = document.getElementById('shared-note');
  let dragging = false;
  let sceneNames = [];
  let chapters = []; // [{ name, at }] in show order

  // The bar's time for assistive technology: "1:05, rotozoomer".
  function describe(at) {
    const chapter = chapters.filter((c) => c.at <= at + 1e-9).at(-1);
    seek.setAttribute('aria-valuetext', chapter ? `${clockText(at)}, ${chapter.name}` : clockText(at));
  }


  playButton.addEventListener('click', () => actions.pauseOrPlay());
  seek.addEventListener('pointerdown', () => {
    dragging = true;
  });
  seek.addEventListener('input', () => {
    dragging = true;
    describe(Number(seek.value));
  });
  seek.addEventListener('change', () => {
    dragging = false;
    actions.seekTo(Number(seek.value));
  });
  muteButton.addEventListener('click', () => actions.volume('mute'));
  volumeRange.addEventListener('input', () => actions.volume('set', Math.round(Number(volumeRange.value) * 100)));
  document.getElementById('share').addEventListener('click', () => actions.share());
  // The link stays until the viewer clicks elsewhere.
  document.addEventListener('pointerdown', (event) => {
    if (!shared.hidden && !shared.contains(event.target) && event.target.id !== 'share') shared.hidden = true;
  });

  if ('mediaSession' in navigator) {
    navigator.mediaSession.setActionHandler('play', () => actions.play());
    navigator.mediaSession.setActionHandler('pause', () => actions.pause());
    for (const [action, move] of [['seekbackward', actions.back], ['seekforward', actions.ahead]]) {
      try {
        navigator.mediaSession.setActionHandler(action, () => move());
      } catch {
        // an action this browser does not know
      }
    }
  }
  const saved = remembered();
  actions.restoreVolume(Math.round(saved.volume * 100), saved.muted);

  return {
    // The volume as the engine has it now: shown, and remembered for the next visit.
    showVolume(percent, muted) {
      const volume = percent / 100;
      volumeRange.value = String(volume);
      muteButton.textContent = muted ? 'unmute' : 'mute';
      setData('volume', volume);
      setData('muted', muted);
      try {
        localStorage.setItem(VOLUME_KEY, JSON.stringify({ volume, muted }));
      } catch {
        // a page without storage forgets it
      }
    },

    setPlaying(playing) {
      playButton.textContent = playing ? 'pause' : 'play';
      if ('mediaSession' in navigator) navigator.mediaSession.playbackState = playing ? 'playing' : 'paused';
    },
    // The show time on screen, unless the viewer is dragging the bar.
    setTime(seconds) {
      if (dragging) return;
      seek.value = String(seconds);
      describe(seconds);
    },
    setSceneNames(names) {
      sceneNames = names;
    },
    // Where the scenes start (seconds; null where not known) and the run's length: the bar's end
    // and its chapters.
    setScenes(starts, end) {
      seek.max = String(end);
      setData('length', end.toFixed(3));
      chapters = starts.flatMap((at, i) => (at === null || at > end ? [] : [{ name: sceneNames[i], at }]));
      marks.replaceChildren(...chapters.map(({ name, at }) => {
        const mark = document.createElement('button');
        mark.type = 'button';
        mark.className = 'chapter';
        mark.style.left = `${(at / end) * 100}%`;
        mark.title = name;
        mark.setAttribute('aria-label', `${name}, from ${clockText(at)}`);
        mark.dataset.scene = name;
        mark.dataset.start = at.toFixed(3);
        mark.addEventListener('click', () => actions.seekTo(at));
        return mark;
      }));
      describe(Number(seek.value));
    },
    showLink(link, copied) {
      sharedLink.value = link;
      sharedNote.textContent = copied ? 'copied: a link to this moment' : 'a link to this moment (copy it)';
      shared.hidden = false;
      if (!copied) {
        sharedLink.focus();
        sharedLink.select();
      }
      setData('shared', link);
    },
    setMusician(musician) {
      if (!('mediaSession' in navigator) || typeof MediaMetadata !== 'function') return;
      navigator.mediaSession.metadata = new MediaMetadata({
        title: 'Gravel Moon',
        artist: musician,
        artwork: [{ src: 'icon-512.png', sizes: '512x512', type: 'image/png' }],
      });
    },
  };
}
