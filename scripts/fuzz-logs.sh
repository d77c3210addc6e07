# Reading a libFuzzer log, for scripts/fuzz.sh (sourced; tests/fuzz_logs.sh tries
# it on sample logs). Neither function fails, whatever the log holds, so that the
# script goes on to the next target under `set -euo pipefail`.

# What a run's log says of it, on one line: the final statistics of a plain run,
# or the last status line of a run in fork mode (-fork=N), which prints no
# statistics of its own. Never fails: a log without them says so.
run_summary() {
  local log="$1" line
  line="$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+[[:space:]]+DONE' "$log" | tr '\n' ' ' || true)"
  [ -n "$line" ] || line="$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)"
  [ -n "$line" ] || line="no statistics in $log"
  echo "   $line"
}
# Inputs a fork-mode run found failing without stopping (-ignore_crashes=1, and
# time-outs and running out of memory, which fork mode passes over by default):
# the sum of its last "oom/timeout/crash: a/b/c" counts.
fork_failures() {
  local counts oom timeout crash
  counts="$(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$1" | tail -n 1 | sed 's/.*: //' || true)"
  [ -n "$counts" ] || { echo 0; return; }
  IFS=/ read -r oom timeout crash <<<"$counts"
  echo $((oom + timeout + crash))
}
