// A link's settings: ?t= (the show time to start at, read by the engine's reader of show
// times, as --from reads its own), ?keys= (scripted keys, as --keys) and ?paused (hold the
// first frame shown). A '+' in the query is a plus (?keys=space@30+2 holds space 2 s), not the
// space that form encoding makes of it. Other parameters are left alone: chat apps and sites
// add their own (fbclid, utm_source, ...) to links they pass on.
export function readLink(search) {
  const params = new URLSearchParams(search.replace(/\+/g, '%2B'));
  const link = { t: params.get('t'), keys: params.get('keys') || '', paused: params.has('paused') };
  if (link.keys.startsWith('@')) {
    throw new Error(`?keys=${link.keys}: a page reads no key-list files; give the list itself, such as ?keys=space@12.5`);
  }
  return link;
}

// A link to the frame at `seconds` of the show with its keys so far, on the page at `base` (its
// address without a query). The time goes down to the millisecond, never up: a link opens at the
// first frame at or after its time, and frames lie 14 ms apart.
export function linkTo(base, seconds, keyList) {
  const keys = keyList.replace(/\s+/g, '');
  return `${base}?t=${(Math.floor(seconds * 1000) / 1000).toFixed(3)}${keys ? `&keys=${encodeURIComponent(keys).replace(/%2B/gi, '+').replace(/%40/g, '@').replace(/%2C/gi, ',')}` : ''}`;
}
