// Strings between JavaScript and the engine's memory: in, through the engine's buffer for a
// string handed in (not through Emscripten's ccall, which answers with a promise while a run is
// suspended), and out, read up to their 0. The page's worker and the engine's tests under node
// (whose build has no string helpers of Emscripten's) use the same two.
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The address of `value` in the engine's buffer `slot` for a string handed in (a call takes at
// most two: 0 and 1), for the call that takes it.
export function textIn(engine, value, slot = 0) {
  const bytes = encoder.encode(value);
  const at = engine._gm_web_text_in(bytes.length, slot);
  engine.HEAPU8.set(bytes, at);
  return at;
}

// The string the engine hands out at `at`.
export function textOut(engine, at) {
  const end = engine.HEAPU8.indexOf(0, at);
  return decoder.decode(engine.HEAPU8.subarray(at, end));
}
