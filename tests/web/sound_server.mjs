// A private PulseAudio server with one null sink, for Firefox and WebKit: without a sound server
// their AudioContext never leaves 'suspended'. It lives in its own temporary folder (its socket,
// home, temporary and runtime folders), so it neither needs nor touches a desktop session's
// sound, and runs as root.
//   const sound = await startSoundServer();  ... env: { ...process.env, ...sound.env } ...  await sound.stop();
import { mkdtempSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { privateFolders, startService } from './service_process.mjs';

export async function startSoundServer({ timeout = 10000 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'pa-')); // short: a socket's path holds 107 characters
  const socket = join(folder, 'native');
  // -n: none of the system's default modules (no hardware, no D-Bus); --exit-idle-time=-1: stay up
  // between tests with no client. auth-anonymous: the browsers have another HOME, so another cookie.
  const server = startService('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--system=false',
    '--load=module-null-sink sink_name=null',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`], {
    folder,
    env: { ...process.env, ...privateFolders(folder), DISPLAY: '' },
  });
  server.child.unref();
  const stop = () => server.stop();

  const deadline = Date.now() + timeout;
  while (!(await accepts(socket))) {
    if (server.exited() !== null || Date.now() > deadline) {
      const why = server.lastLines();
      await stop();
      throw new Error(`pulseaudio did not start (${server.exited() ?? 'timed out'}): ${why}`);
    }
  }
  return { env: { PULSE_SERVER: `unix:${socket}` }, stop };
}

// Whether the server answers on its socket yet; a refused or missing socket takes a moment to tell.
function accepts(socket) {
  return new Promise((resolve) => {
    const connection = connect(socket);
    connection.once('connect', () => { connection.destroy(); resolve(true); });
    connection.once('error', () => setTimeout(() => resolve(false), 20));
  });
}
