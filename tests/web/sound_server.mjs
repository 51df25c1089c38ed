// A private PulseAudio server with one null sink, for Firefox and WebKit: without a sound server
// their AudioContext never leaves 'suspended'. It lives in its own temporary folder (its socket,
// HOME and runtime dir), so it neither needs nor touches a desktop session's sound, and runs as root.
//   const sound = await startSoundServer();  ... env: { ...process.env, ...sound.env } ...  await sound.stop();
import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export async function startSoundServer({ timeout = 10000 } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'gm-pulse-'));
  const socket = join(folder, 'native');
  for (const dir of ['home', 'run']) mkdirSync(join(folder, dir), { mode: 0o700 });
  const log = openSync(join(folder, 'log'), 'w');
  // -n: none of the system's default modules (no hardware, no D-Bus); --exit-idle-time=-1: stay up
  // between tests with no client. auth-anonymous: the browsers have another HOME, so another cookie.
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--system=false',
    '--load=module-null-sink sink_name=null',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`], {
    detached: true,
    stdio: ['ignore', log, log],
    env: { ...process.env, HOME: join(folder, 'home'), XDG_RUNTIME_DIR: join(folder, 'run'), DISPLAY: '' },
  });
  closeSync(log);
  child.unref();
  const kill = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ } };
  const leaving = () => { kill(); rmSync(folder, { recursive: true, force: true }); }; // node exits unstopped
  process.on('exit', leaving);
  let exited = null;
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve(exited = signal || code)));
  child.once('error', (error) => { exited = error.message; });

  const stop = async () => {
    process.off('exit', leaving);
    if (exited === null) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
      const slow = setTimeout(kill, 3000);
      await exit;
      clearTimeout(slow);
    }
    rmSync(folder, { recursive: true, force: true });
  };

  const deadline = Date.now() + timeout;
  while (!(await accepts(socket))) {
    if (exited !== null || Date.now() > deadline) {
      const why = readFileSync(join(folder, 'log'), 'utf8').trim().split('\n').slice(-3).join(' / ');
      await stop();
      throw new Error(`pulseaudio did not start (${exited ?? 'timed out'}): ${why}`);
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
