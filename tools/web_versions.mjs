// Writes the web page as it is published: every file but the three that must keep their names
// (index.html, the service worker and the manifest) renamed with a hash of its contents
// (`page.js` -> `page.3f9c2a61d0.js`), and every reference to it in the page's text files
// rewritten to match. A file's name thus names its contents: a browser or a CDN that caches it
// can never hand a page one file of another build, and a page of an older build asks for names
// that a newer deploy no longer has (the page then says a newer version is here).
//
// The service worker gets the build's identity and the list of its files, which it caches on
// the first visit; index.html gets the build's identity (so that a page can tell that the one
// on the host is newer than itself); with --url (the page's public address) the link-preview
// addresses in index.html become absolute.
//
//   node tools/web_versions.mjs FROM_DIR TO_DIR [--url https://example.org/gravel-moon/]
//
// TO_DIR is replaced whole. It also gets files.json: the build, and each plain name's
// published name (for tools and tests; the page does not load it).
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const FIXED_NAMES = ['index.html', 'service_worker.js', 'manifest.webmanifest'];
export const LIST_NAME = 'files.json';
// The hex digits of a published name's hash, and patterns for such names: the name whole (its
// stem, hash and extension), and the hash with the dots around it as it sits in a name or an
// address (`.3f9c2a61d0.`).
export const NAME_HASH_DIGITS = 10;
export const HASHED_NAME = new RegExp(`^(.+)\\.([0-9a-f]{${NAME_HASH_DIGITS}})(\\.[a-z]+)$`);
export const NAME_HASH = new RegExp(`\\.[0-9a-f]{${NAME_HASH_DIGITS}}\\.`);
const TEXT_TYPES = new Set(['.html', '.css', '.js', '.mjs', '.webmanifest', '.json']);
// A reference is a whole quoted string (in HTML, JS or JSON; `'./page.js'` too) or a CSS url( ):
// a name in a comment or in a sentence is not one.
const reference = (name) => new RegExp(`(?<=(['"\`])(?:\\./)?)${escapeRegExp(name)}(?=\\1)|(?<=url\\((?:\\./)?)${escapeRegExp(name)}(?=\\))`, 'g');
// The line of the service worker that the build fills in.
const RELEASE_LINE = /^const RELEASE = .*$/m;
const BUILD_META = /<meta name="gravel-moon-build" content="[^"]*">/;

const hashOf = (bytes, length) => createHash('sha256').update(bytes).digest('hex').slice(0, length);
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const escapeAttribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export function versionedName(name, bytes) {
  const extension = extname(name);
  return `${basename(name, extension)}.${hashOf(bytes, NAME_HASH_DIGITS)}${extension}`;
}

// The page's public address, checked: an absolute http(s) address of a folder (a missing final
// slash is added), without a query or a fragment.
export function pageAddress(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`the page's address "${text}" is not an absolute address`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`the page's address "${text}" is not http or https`);
  if (url.search || url.hash || url.username || url.password) {
    throw new Error(`the page's address "${text}" has a query, a fragment or a password`);
  }
  if (!url.pathname.endsWith('/')) url.pathname += '/';
  return url.href;
}

// Which of `names` the text refers to.
function referencesIn(text, names) {
  return names.filter((name) => reference(name).test(text));
}

function rewrite(text, published) {
  for (const [name, to] of Object.entries(published)) text = text.replace(reference(name), to);
  return text;
}

// The published page from `files` (a map of plain name to bytes): { files: name -> bytes, list }.
export function versionPage(files, { url = null } = {}) {
  const names = Object.keys(files).sort();
  for (const fixed of FIXED_NAMES) {
    if (!names.includes(fixed)) throw new Error(`the page has no ${fixed}`);
  }
  const renamed = names.filter((name) => !FIXED_NAMES.includes(name));
  const isText = (name) => TEXT_TYPES.has(extname(name));
  const needs = Object.fromEntries(names.map((name) => [name, isText(name)
    ? referencesIn(files[name].toString('utf8'), renamed.filter((other) => other !== name)) : []]));

  // A file's published name hashes its contents with its own references already rewritten, so
  // the files are named in the order of what they refer to; a cycle cannot be named.
  const published = {};
  const out = {};
  const naming = new Set();
  const name = (file) => {
    if (file in out) return;
    if (naming.has(file)) throw new Error(`the page's files refer to each other in a circle through ${file}`);
    naming.add(file);
    for (const needed of needs[file]) name(needed);
    const wanted = Object.fromEntries(needs[file].map((needed) => [needed, published[needed]]));
    const bytes = isText(file) ? Buffer.from(rewrite(files[file].toString('utf8'), wanted)) : files[file];
    if (!FIXED_NAMES.includes(file)) published[file] = versionedName(file, bytes);
    out[file] = bytes;
  };
  renamed.forEach(name);

  // The build is named by all it holds: the renamed files' names, and the fixed ones' contents
  // (a change to index.html alone is a new build too, which the service worker caches anew).
  const fixed = Object.fromEntries(FIXED_NAMES.map((file) => [file, rewrite(files[file].toString('utf8'), published)]));
  if (url) fixed['index.html'] = absoluteAddresses(fixed['index.html'], url);
  const build = hashOf(Buffer.from(JSON.stringify([renamed.map((file) => [file, published[file]]), fixed])), 16);
  const cached = [...FIXED_NAMES.filter((file) => file !== 'service_worker.js'), ...renamed.map((file) => published[file])];
  for (const file of FIXED_NAMES) {
    let text = fixed[file];
    if (file === 'service_worker.js') {
      if (!RELEASE_LINE.test(text)) throw new Error('service_worker.js has no line "const RELEASE = …" to fill in');
      text = text.replace(RELEASE_LINE, () => `const RELEASE = ${JSON.stringify({ build, files: cached })};`);
    }
    if (file === 'index.html') {
      if (!BUILD_META.test(text)) throw new Error('index.html has no <meta name="gravel-moon-build"> to fill in');
      text = text.replace(BUILD_META, `<meta name="gravel-moon-build" content="${build}">`);
    }
    out[file] = Buffer.from(text);
  }
  const list = { build, files: Object.fromEntries(renamed.map((file) => [file, published[file]])) };
  return { files: Object.fromEntries(Object.keys(out).map((file) => [FIXED_NAMES.includes(file) ? file : published[file], out[file]])),
           list };
}

// og:url becomes the page's address, og:image and twitter:image the address of the picture.
function absoluteAddresses(html, url) {
  const address = pageAddress(url);
  const metas = [['property', 'og:url'], ['property', 'og:image'], ['name', 'twitter:image']];
  for (const [attribute, key] of metas) {
    const meta = new RegExp(`(<meta ${attribute}="${escapeRegExp(key)}" content=")([^"]*)(">)`);
    if (!meta.test(html)) throw new Error(`index.html has no <meta ${attribute}="${key}">`);
    html = html.replace(meta, (all, head, value, tail) => `${head}${escapeAttribute(new URL(value, address).href)}${tail}`);
  }
  return html;
}

export function readFolder(folder) {
  return Object.fromEntries(readdirSync(folder, { withFileTypes: true }).filter((entry) => entry.isFile())
    .map((entry) => [entry.name, readFileSync(join(folder, entry.name))]));
}

// Writes the page to `to` whole: into a folder beside it, which then takes its place.
export function writePage(to, { files, list }) {
  const target = resolve(to);
  const fresh = `${target}.new`;
  const old = `${target}.old`;
  rmSync(fresh, { recursive: true, force: true });
  rmSync(old, { recursive: true, force: true });
  mkdirSync(fresh, { recursive: true });
  for (const [file, bytes] of Object.entries(files)) writeFileSync(join(fresh, file), bytes);
  writeFileSync(join(fresh, LIST_NAME), `${JSON.stringify(list, null, 1)}\n`);
  if (existsSync(target)) renameSync(target, old);
  renameSync(fresh, target);
  rmSync(old, { recursive: true, force: true });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const at = args.indexOf('--url');
  const url = at >= 0 ? args.splice(at, 2)[1] ?? '' : '';
  const [from, to] = args;
  if (!from || !to || at >= 0 && !url) {
    console.error('usage: node tools/web_versions.mjs FROM_DIR TO_DIR [--url https://example.org/page/]');
    process.exit(2);
  }
  try {
    mkdirSync(dirname(resolve(to)), { recursive: true });
    const page = versionPage(readFolder(from), { url: url || null });
    writePage(to, page);
    console.log(`${to}: build ${page.list.build}, ${Object.keys(page.files).length} files` +
                (url ? `, previews at ${pageAddress(url)}` : ''));
  } catch (error) {
    console.error(`web_versions: ${error.message}`);
    process.exit(1);
  }
}
