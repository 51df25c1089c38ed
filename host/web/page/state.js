// The page's state: the player's, as the engine's table of states has it (its name and what it
// means: plays, computes, waits, over), or the page's own "error"; kept here, and shown on <html>
// for people and tests, never read back from there.
//
// On <html>: data-state (loading, ready, playing, paused, computing, ended; or error),
// data-target (where a move goes, seconds), data-frame (the frame on screen, numbered from the
// show's start as --frames numbers its files), data-time (its show time, in seconds), data-heard
// (the show time of the sound being heard when it was picked), data-length (the run's length, the
// seek bar's end), data-underruns (sound blocks that came late), data-latency (ms of sound queued
// ahead of the speaker), data-lead (ms the engine keeps queued), data-picture (webgl or 2d: how
// the picture is scaled), data-screen (the frame #screen holds, while it holds the one on screen;
// picture.js), data-volume (0 to 1), data-muted (true or false), data-chip-table (used,
// refused or missing: the chip snapshots), data-skipped-chip-to (the snapshot a run took the chip
// from, seconds, or none), data-trail-bytes (the player's trail), data-picture-bytes (the bytes of
// pictures the engine has sent) and data-live-processors (the sound worklet's processors alive in
// the audio context, as the run playing last heard: its own, and for a moment those of the runs it
// replaced); the message over the picture, the status line and the error line in the bar.
const root = document.documentElement;
const message = document.getElementById('message');
const statusLine = document.getElementById('status');
const errorLine = document.getElementById('error');

// Until the engine says otherwise: loading, which computes (the first run) and waits for nothing.
const LOADING = { name: 'loading', plays: false, computes: true, waits: false, over: false, failed: false };
const FAILED = { name: 'error', plays: false, computes: false, waits: false, over: false, failed: true };
let now = LOADING;

export const state = () => now;

// Each state entered is marked on the page's performance timeline too ("state-ready"...), where
// the browser's tools and the benchmarks read when it came.
export function setState(row) {
  now = { ...row, failed: false };
  root.dataset.state = row.name;
  performance.mark(`state-${row.name}`);
}

export function setData(name, value) {
  const text = String(value);
  if (root.dataset[name] !== text) root.dataset[name] = text;
}

export function say(text) {
  message.textContent = text;
  message.hidden = text === '';
}

export function setStatus(text) {
  if (statusLine.textContent !== text) statusLine.textContent = text;
}

// The error line, in the bar and over the picture.
export function showError(text) {
  now = FAILED;
  root.dataset.state = FAILED.name;
  performance.mark('state-error');
  errorLine.textContent = text;
  errorLine.title = text;
  errorLine.hidden = false;
  statusLine.hidden = true;
  say(text);
}
