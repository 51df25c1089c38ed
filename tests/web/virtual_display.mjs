// An X display for the browsers that need one (WebKit's MiniBrowser has no headless mode): the
// caller's DISPLAY when it has one, else a private Xvfb that picks its own free display number.
//   const { display, stop } = await startDisplay();  ... DISPLAY: display ...  await stop();
import { startService } from './service_process.mjs';

export async function startDisplay({ timeout = 10000 } = {}) {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, started: false, stop: async () => {} };

  // -displayfd: Xvfb takes the first free number and writes it to fd 3 once it accepts clients.
  // The screen is larger than full HD so that a 1920×1080 viewport and the window's toolbar above
  // it are all on it (an X screenshot only sees what is on the screen).
  const xvfb = startService('Xvfb', ['-displayfd', '3', '-screen', '0', '2560x1440x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const { child } = xvfb;
  const stop = () => xvfb.stop();

  // Its stderr stays read (a closed pipe would end it at its next warning), its last lines kept.
  let errors = '';
  child.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-2000); });
  const number = await new Promise((resolve) => {
    let text = '';
    const timer = setTimeout(() => resolve(null), timeout);
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    child.once('error', (error) => { errors += error.message; clearTimeout(timer); resolve(null); });
    child.once('exit', () => { clearTimeout(timer); resolve(null); });
  });
  child.stdio[3].destroy();
  child.stderr.unref();
  child.unref();
  if (!/^\d+$/.test(number ?? '')) {
    await stop();
    throw new Error(`Xvfb did not start: ${errors.trim().split('\n').slice(-3).join(' / ') || 'timed out'}`);
  }
  return { display: `:${number}`, started: true, stop };
}
