// A program the page's tests run for a while (the sound server, the WebKit driver, an X display):
// started in a process group of its own, so that stopping it also ends what it started (a
// MiniBrowser outlives a killed driver), and ended with its group should node exit without
// stopping it (and by run_folder.mjs's guard should node be killed). Without `stdio` its output
// goes to FOLDER/log; the folder goes when it stops.
import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, openSync, readFileSync, rmSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

// The environment of a program that keeps its files in `folder`: its home (and so its caches,
// settings and crash reports), its temporary files and its runtime folder. The browsers and the
// sound server would otherwise leave files in the caller's home and temporary folder; this way
// they go with the folder. Only Mesa's shader cache stays the caller's own, shared from run to
// run: WebKit's WebGL here shows nothing for the whole of a session whose shader cache starts
// empty.
export function privateFolders(folder) {
  const home = join(folder, 'home');
  const env = {
    HOME: home,
    TMPDIR: join(folder, 'tmp'),
    XDG_RUNTIME_DIR: join(folder, 'run'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_STATE_HOME: join(home, '.local', 'state'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  env.MESA_SHADER_CACHE_DIR = process.env.MESA_SHADER_CACHE_DIR || process.env.XDG_CACHE_HOME || join(homedir(), '.cache');
  return env;
}

export function startService(command, args, { env = process.env, folder = null, stdio = null } = {}) {
  const log = stdio ? null : openSync(join(folder, 'log'), 'w');
  const child = spawn(command, args, { detached: true, stdio: stdio ?? ['ignore', log, log], env });
  if (log !== null) closeSync(log);
  const kill = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
  const removeFolder = () => { if (folder) rmSync(folder, { recursive: true, force: true }); };
  const leaving = () => { kill(); removeFolder(); }; // node exits unstopped
  process.on('exit', leaving);
  let exited = null;
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve(exited = signal || code)));
  child.once('error', (error) => { exited = error.message; });
  return {
    child,
    // Why it ended (its exit code, signal or spawn error), or null while it runs.
    exited: () => exited,
    // The last lines it wrote to its log, for a message saying why it did not start.
    lastLines: () => readFileSync(join(folder, 'log'), 'utf8').trim().split('\n').slice(-3).join(' / '),
    // Asked to end (SIGTERM), and ended for good after 3 s; `now`: ended for good at once.
    async stop({ now = false } = {}) {
      process.off('exit', leaving);
      if (now) kill();
      if (exited === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
        const slow = setTimeout(kill, 3000);
        await exit;
        clearTimeout(slow);
      }
      kill(); // what is left of its group
      removeFolder();
    },
  };
}
