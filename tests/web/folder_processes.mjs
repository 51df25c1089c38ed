// The processes started for a folder: those whose TMPDIR is that folder or one inside it. Every
// program the web tests start has its TMPDIR in the test process's folder (run_folder.mjs), each
// browser and service in a folder of its own there, so this finds them all, those that left their
// process group too (Chromium's crash handler does).
import { readdirSync, readFileSync } from 'node:fs';

export function processesIn(folder) {
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      const tmp = readFileSync(`/proc/${name}/environ`, 'latin1').split('\0').find((entry) => entry.startsWith('TMPDIR='));
      const dir = tmp?.slice('TMPDIR='.length);
      if (dir === folder || dir?.startsWith(`${folder}/`)) found.push(Number(name));
    } catch { /* gone meanwhile, or not ours to read */ }
  }
  return found;
}

// Ends them: asked first (SIGTERM: an X server removes its socket and lock), then for good;
// `now`: for good at once.
export async function endProcessesIn(folder, { now = false } = {}) {
  const signal = (pid, name) => { try { process.kill(pid, name); } catch { /* gone */ } };
  let left = processesIn(folder);
  if (!now) {
    for (const pid of left) signal(pid, 'SIGTERM');
    for (let waited = 0; waited < 3000 && left.length > 0; waited += 100) {
      await new Promise((wake) => setTimeout(wake, 100));
      left = processesIn(folder);
    }
  }
  for (const pid of left) signal(pid, 'SIGKILL');
}
