// The web tests' temporary folder: one short folder per test process, which becomes the process's
// TMPDIR as soon as this module loads, so that whatever the tests and the programs they start
// (browsers, the sound server, WebKit's driver, the native program) put in a temporary folder
// goes in it. It goes when the process ends, however it ends: on a normal exit the process removes
// it; killed (a CTest timeout, Ctrl+C), a guard it leaves beside it ends every process started
// for the folder and removes it. With GM_KEEP_SHOTS set it stays, for its screenshots.
//   import { runFolder } from './run_folder.mjs';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// A socket's path holds at most 107 characters. Chromium's is the deepest the tests make:
// TMPDIR/gm-XXXXXX/cr-XXXXXX/tmp/org.chromium.Chromium.XXXXXX/SingletonSocket, 69 characters
// past TMPDIR. So the tests' folders have short names, and a TMPDIR longer than the 38 characters
// left (a per-user folder or a mktemp -d one is shorter) gives way to /tmp, which every system has.
const SOCKET_PATH_MOST = 107;
const DEEPEST_BELOW_BASE = '/gm-XXXXXX/cr-XXXXXX/tmp/org.chromium.Chromium.XXXXXX/SingletonSocket'.length;

export const TMPDIR_MOST = SOCKET_PATH_MOST - DEEPEST_BELOW_BASE;

function base() {
  const wanted = tmpdir();
  return wanted.length <= TMPDIR_MOST ? wanted : '/tmp';
}

export const runFolder = mkdtempSync(join(base(), 'gm-'));
process.env.TMPDIR = runFolder;
const keep = Boolean(process.env.GM_KEEP_SHOTS);

// The guard: a node process of its own session, no longer this one's child (the shell that starts
// it ends at once), so that a kill of this process's tree leaves it. It holds a pipe from this
// process, which closes however this process ends; then it ends every process started for the
// folder (folder_processes.mjs) and removes the folder.
const guardScript = fileURLToPath(new URL('./run_folder_guard.mjs', import.meta.url));
const guard = spawn('/bin/sh', ['-c', '"$0" "$1" "$2" "$3" & exit 0', process.execPath, guardScript, runFolder, keep ? 'keep' : ''], {
  detached: true, stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
});
guard.unref();
guard.stdio[3].unref?.();

process.on('exit', () => {
  if (keep) console.log(`temporary files kept in ${runFolder}`);
  else rmSync(runFolder, { recursive: true, force: true });
});
