// Stores a file of the page gzip-compressed (level 9, the same bytes every time), so that it is
// small whether or not the host compresses what it sends; the page's engine worker unpacks it.
//   node tools/web_pack.mjs IN OUT
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const [from, to] = process.argv.slice(2);
if (!from || !to) {
  console.error('usage: node tools/web_pack.mjs IN OUT');
  process.exit(2);
}
// Whole or not at all: a temporary name, renamed when written.
writeFileSync(`${to}.part`, gzipSync(readFileSync(from), { level: 9 }));
renameSync(`${to}.part`, to);
