// The page as it is published (tools/web_versions.mjs): its files named by their contents and
// every reference rewritten to match, on a small page made here and on the built page. Node only.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { FIXED_NAMES, HASHED_NAME, LIST_NAME, NAME_HASH_DIGITS, pageAddress, versionPage } from '../../tools/web_versions.mjs';
import { missingBuild, paths } from './browser.mjs';

// A page of the shapes the real one has: modules, a worker, a worklet, a style sheet's picture,
// the manifest's icon and names in comments and sentences that are not references.
const small = () => Object.fromEntries(Object.entries({
  'index.html': '<meta name="gravel-moon-build" content="">\n<meta property="og:url" content="./">\n' +
    '<meta property="og:image" content="preview.png">\n<meta name="twitter:image" content="preview.png">\n' +
    '<link rel="stylesheet" href="style.css"><link rel="manifest" href="manifest.webmanifest">\n' +
    '<script type="module" src="page.js"></script><p>page.js runs the page</p>',
  'service_worker.js': '// caches the page\nconst RELEASE = { build: \'\', files: [] };\n',
  'manifest.webmanifest': '{ "icons": [{ "src": "icon.png" }] }',
  'page.js': "import { a } from './util.js';\nnew Worker('worker.js', { type: 'module' }); // (util.js) sets a\n",
  'worker.js': "import { a } from './util.js';\nfetch('table.bin');\n",
  'util.js': 'export const a = 1;\n',
  'style.css': '#poster { background: url(poster.png); }\n',
  'poster.png': 'P', 'icon.png': 'I', 'preview.png': 'V', 'table.bin': 'T',
}).map(([name, text]) => [name, Buffer.from(text)]));

const nameOf = (published, plain) => published.list.files[plain];
const text = (published, name) => published.files[name].toString('utf8');

describe('publishing a page', () => {
  test('each file is named by its contents, its references rewritten, and only the fixed names kept', () => {
    const published = versionPage(small());
    for (const [plain, name] of Object.entries(published.list.files)) {
      const [, stem, hash, extension] = HASHED_NAME.exec(name);
      assert.equal(`${stem}${extension}`, plain);
      assert.equal(hash, createHash('sha256').update(published.files[name]).digest('hex').slice(0, NAME_HASH_DIGITS), name);
    }
    assert.deepEqual(Object.keys(published.files).filter((name) => !HASHED_NAME.test(name)).sort(), [...FIXED_NAMES].sort());
    const page = text(published, nameOf(published, 'page.js'));
    assert.match(page, new RegExp(`from './${nameOf(published, 'util.js')}'`));
    assert.match(page, new RegExp(`new Worker\\('${nameOf(published, 'worker.js')}'`));
    assert.match(page, /\/\/ \(util\.js\) sets a/, 'a name in a comment is left alone');
    assert.match(text(published, nameOf(published, 'worker.js')), new RegExp(`fetch\\('${nameOf(published, 'table.bin')}'\\)`));
    assert.match(text(published, nameOf(published, 'style.css')), new RegExp(`url\\(${nameOf(published, 'poster.png')}\\)`));
    assert.match(text(published, 'manifest.webmanifest'), new RegExp(`"src": "${nameOf(published, 'icon.png')}"`));
    const html = text(published, 'index.html');
    assert.match(html, new RegExp(`src="${nameOf(published, 'page.js')}"`));
    assert.match(html, /<p>page\.js runs the page<\/p>/);
    assert.match(html, new RegExp(`<meta name="gravel-moon-build" content="${published.list.build}">`));
    assert.match(html, new RegExp(`<meta property="og:image" content="${nameOf(published, 'preview.png')}">`));
    assert.match(html, /<meta property="og:url" content="\.\/">/, 'relative without an address');
    // The service worker caches exactly the page's files: all of them but itself.
    const release = JSON.parse(/^const RELEASE = (.*);$/m.exec(text(published, 'service_worker.js'))[1]);
    assert.equal(release.build, published.list.build);
    assert.deepEqual([...release.files].sort(), Object.keys(published.files).filter((name) => name !== 'service_worker.js').sort());
  });

  test('the same files give the same page; a changed file renames it and what refers to it, nothing else', () => {
    const first = versionPage(small());
    assert.deepEqual(versionPage(small()), first);
    const files = small();
    files['util.js'] = Buffer.from('export const a = 2;\n');
    const second = versionPage(files);
    const renamed = Object.keys(first.list.files).filter((plain) => nameOf(first, plain) !== nameOf(second, plain)).sort();
    assert.deepEqual(renamed, ['page.js', 'util.js', 'worker.js']);
    assert.notEqual(second.list.build, first.list.build);
    // index.html changed alone is a new build as well, though no other file is renamed.
    const html = small();
    html['index.html'] = Buffer.concat([html['index.html'], Buffer.from('<p>more help</p>')]);
    const third = versionPage(html);
    assert.deepEqual(third.list.files, first.list.files);
    assert.notEqual(third.list.build, first.list.build);
  });

  test('with the page\'s address, the previews\' addresses and og:url are absolute', () => {
    const published = versionPage(small(), { url: 'https://example.org/gravel-moon' });
    const html = text(published, 'index.html');
    const preview = `https://example.org/gravel-moon/${nameOf(published, 'preview.png')}`;
    assert.match(html, /<meta property="og:url" content="https:\/\/example\.org\/gravel-moon\/">/);
    assert.ok(html.includes(`<meta property="og:image" content="${preview}">`), html);
    assert.ok(html.includes(`<meta name="twitter:image" content="${preview}">`), html);
  });

  test('what cannot be published is refused with its reason', () => {
    const without = (name) => {
      const files = small();
      delete files[name];
      return files;
    };
    const circle = small();
    circle['util.js'] = Buffer.from("import './page.js';\n");
    const cases = [
      [() => versionPage(circle), /refer to each other in a circle/],
      [() => versionPage(without('service_worker.js')), /the page has no service_worker\.js/],
      [() => versionPage({ ...small(), 'service_worker.js': Buffer.from('// none\n') }), /no line "const RELEASE/],
      [() => pageAddress('example.org/page/'), /not an absolute address/],
      [() => pageAddress('javascript:alert(1)'), /not http or https/],
      [() => pageAddress('https://example.org/?q=1'), /a query, a fragment or a password/],
      [() => pageAddress('https://user:secret@example.org/'), /a query, a fragment or a password/],
    ];
    for (const [call, why] of cases) assert.throws(call, why);
    // An address with characters that mean something in HTML is written as text, not markup.
    assert.equal(pageAddress('https://example.org/a"b<c/'), 'https://example.org/a%22b%3Cc/');
  });
});

describe('the built page', { skip: missingBuild('page') ?? false }, () => {
  test('every file but the fixed ones is named by its contents, and nothing refers to a plain name', () => {
    const list = JSON.parse(readFileSync(join(paths.page, LIST_NAME), 'utf8'));
    const names = readdirSync(paths.page).filter((name) => name !== LIST_NAME);
    assert.deepEqual(names.filter((name) => !HASHED_NAME.test(name)).sort(), [...FIXED_NAMES].sort());
    for (const name of names.filter((n) => HASHED_NAME.test(n))) {
      const bytes = readFileSync(join(paths.page, name));
      assert.equal(HASHED_NAME.exec(name)[2], createHash('sha256').update(bytes).digest('hex').slice(0, NAME_HASH_DIGITS), name);
    }
    assert.deepEqual(Object.values(list.files).sort(), names.filter((n) => HASHED_NAME.test(n)).sort());
    for (const name of names.filter((n) => /\.(html|css|js|mjs|webmanifest)$/.test(n))) {
      const content = readFileSync(join(paths.page, name), 'utf8');
      for (const plain of Object.keys(list.files)) {
        const quoted = new RegExp(`(['"\`])(\\./)?${plain.replace(/\./g, '\\.')}\\1|url\\(${plain.replace(/\./g, '\\.')}\\)`);
        assert.doesNotMatch(content, quoted, `${name} refers to ${plain} by its plain name`);
      }
    }
    assert.match(readFileSync(join(paths.page, 'index.html'), 'utf8'), new RegExp(`content="${list.build}"`));
  });
});
