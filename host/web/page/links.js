// A link's settings: ?t= (the show time to start at, read by the engine's reader of show
// times, as --from reads its own), ?keys= (scripted keys, as --keys) and ?paused (hold the
// first frame shown). A '+' in the query is a plus (?keys=space@30+2 holds space 2 s), not the
// space that form encoding makes of it.
const SETTINGS = ['t', 'keys', 'paused'];

export function readLink(search) {
  const params = new URLSearchParams(search.replace(/\+/g, '%2B'));
  for (const name of params.keys()) {
    if (!SETTINGS.includes(name)) throw new Error(`?${name}: not a setting of this page (${SETTINGS.join(', ')})`);
  }
  const link = { t: params.get('t'), keys: params.get('keys') || '', paused: params.has('paused') };
  if (link.keys.startsWith('@')) {
    throw new Error(`?keys=${link.keys}: a page reads no key-list files; give the list itself, such as ?keys=space@12.5`);
  }
  return link;
}
