// The guard of a web test process's folder (run_folder.mjs starts it): waits on fd 3 until the
// process ends, then ends every process started for the folder and removes it.
//   node run_folder_guard.mjs FOLDER [keep]   (fd 3: a pipe that closes when the process ends)
import { createReadStream, rmSync } from 'node:fs';

import { endProcessesIn } from './folder_processes.mjs';

const [folder, keep] = process.argv.slice(2);

let cleaning = false;
async function cleanUp() {
  if (cleaning) return;
  cleaning = true;
  await endProcessesIn(folder);
  if (keep === 'keep') return;
  // What an ending program still writes is gone with the second try.
  for (let attempt = 0; attempt < 3; ++attempt) {
    rmSync(folder, { recursive: true, force: true });
    await new Promise((wake) => setTimeout(wake, 200));
  }
}

const notes = createReadStream(null, { fd: 3 });
notes.on('data', () => {});
notes.on('close', cleanUp);
notes.on('error', cleanUp);
