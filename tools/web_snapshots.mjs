// Writes the FM chip's snapshots along the show for the web page (fm_snapshots.bin, gzip), as the
// page's engine built for node computes them: the page's engine reads the same build's chip. The
// table carries that build's identity and its checksum (host/control/chip_snapshots.h), so that
// the page's engine refuses a table of any other build (one cached from before a redeploy).
//   node tools/web_snapshots.mjs ENGINE_CHECKS_JS OUT.bin
import { execFileSync } from 'node:child_process';
import { renameSync, statSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { gzipSync } from 'node:zlib';

const [engine, out] = process.argv.slice(2);
if (!engine || !out) {
  console.error('usage: node tools/web_snapshots.mjs ENGINE_CHECKS_JS OUT.bin');
  process.exit(2);
}
// Node's fetch would take the .wasm's path for a URL; the loader reads the file without it.
const hex = execFileSync(process.execPath, ['--no-experimental-fetch', engine, 'snapshots'],
                         { cwd: dirname(engine), encoding: 'latin1', maxBuffer: 64 << 20 });
const bytes = Buffer.from(hex.replace(/\s+/g, ''), 'hex');
if (bytes.subarray(0, 4).toString('latin1') !== 'GMFS') throw new Error('engine-checks gave no snapshot table');
// The header: magic, version, identity (u64), length (u32), checksum (u64), count.
if (bytes.readUInt32LE(16) !== bytes.length) throw new Error(`engine-checks gave a table cut short: ${bytes.length} of the ${bytes.readUInt32LE(16)} bytes it names`);
// Stored gzip-compressed (the page's worker unpacks it), so that it is small from any host.
// Whole or not at all: a temporary name, renamed when written.
writeFileSync(`${out}.part`, gzipSync(bytes, { level: 9 }));
renameSync(`${out}.part`, out);
const identity = bytes.readBigUInt64LE(8).toString(16).padStart(16, '0');
console.log(`${out}: ${bytes.readUInt32LE(28)} snapshots, ${bytes.length} bytes (${statSync(out).size} stored), format ${bytes.readUInt32LE(4)}, ` +
            `identity ${identity}`);
