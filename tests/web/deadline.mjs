// Deadlines for calls into a browser: a call that has not answered in time fails with what it was
// waiting for, so that a browser that stops answering fails one test case in seconds instead of
// holding up the run for minutes.
//   await withDeadline(page.evaluate(...), 10000, 'firefox: evaluate(() => ...)');

// A browser that did not answer a call in time.
export class NoAnswer extends Error {
  name = 'NoAnswer';
}

// `promise`, or a NoAnswer after `ms` milliseconds; a late rejection of `promise` is ignored.
export function withDeadline(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new NoAnswer(`${what}: no answer within ${ms / 1000} s`)), ms);
  });
  promise.catch?.(() => {});
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A short text naming a function or expression for a message: its source, on one line, cut.
export function sourceOf(fn, most = 160) {
  const text = String(fn).replace(/\s+/g, ' ').trim();
  return text.length > most ? `${text.slice(0, most - 1)}…` : text;
}
