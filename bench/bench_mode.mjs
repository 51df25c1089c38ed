// BENCH_SHORT=1 asks a benchmark for a short run, as CI makes one of each so that none stops
// working unseen: one repetition, a few seconds of show, and the goals printed but not judged
// (a short run on a shared machine says nothing about speed); a run that fails still fails.
// The shell scripts read the same variable (bench_mode.sh).
export const short = (process.env.BENCH_SHORT ?? '') !== '' && process.env.BENCH_SHORT !== '0';

// The exit status for goals met (`met`) or not: 0 in a short run, which says so.
export function goalsStatus(met) {
  if (!short) return met ? 0 : 1;
  console.log('(a short run: goals not judged)');
  return 0;
}
