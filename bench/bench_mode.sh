# Sourced by the benchmark scripts. BENCH_SHORT=1 asks for a short run, as CI makes one of every
# benchmark so that none stops working unseen: one repetition (REPEAT still chooses), the show's
# first $short_seconds s where a script runs the whole show, and the goals printed but not
# judged, since a short run on a shared machine says nothing about speed. Sets short (0 or 1) and
# short_seconds.
short=0
short_seconds=3
if [ -n "${BENCH_SHORT:-}" ] && [ "$BENCH_SHORT" != 0 ]; then short=1; fi

# Ends the script with the goals' exit status STATUS (0 met, 1 missed); a short run ends with 0.
goals_exit() {
  if ((short)); then
    echo "(a short run: goals not judged)"
    exit 0
  fi
  exit "$1"
}
