#!/usr/bin/env bash
# What scripts/fuzz.sh makes of libFuzzer's logs, tried on sample logs under the
# script's own shell options: a plain run, a run in fork mode (no statistics of
# its own), fork mode with failing inputs it went past, and a log with nothing.
set -euo pipefail
source "$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
expect() {  # expect WHAT GOT WANTED
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: got '$2', wanted '$3'"
    failures=$((failures + 1))
  fi
}

cat >"$dir/plain.log" <<'LOG'
#2048	pulse  cov: 380 ft: 620 corp: 70/3Kb exec/s: 1024 rss: 80Mb
#12691	DONE   cov: 387 ft: 628 corp: 76/4Kb lim: 4096 exec/s: 6345 rss: 85Mb
stat::number_of_executed_units: 12691
stat::average_exec_per_sec:     6345
stat::peak_rss_mb:              85
LOG
cat >"$dir/fork.log" <<'LOG'
INFO: -fork=1: fuzzing in separate process(s)
#4089: cov: 674 ft: 674 corp: 92 exec/s 4089 oom/timeout/crash: 0/0/0 time: 1s job: 1 dft_time: 0
  NEW_FUNC: 0x55855e5d1a60 in kv8m::gbk_or_latin1(QString const&, char)
#8206: cov: 680 ft: 690 corp: 95 exec/s 4117 oom/timeout/crash: 0/0/0 time: 2s job: 2 dft_time: 0
INFO: fuzzed for 3 seconds, wrapping up soon
INFO: exiting: 0 time: 3s
LOG
cat >"$dir/fork-failing.log" <<'LOG'
#4089: cov: 674 ft: 674 corp: 92 exec/s 4089 oom/timeout/crash: 0/0/1 time: 1s job: 1 dft_time: 0
#8206: cov: 674 ft: 674 corp: 92 exec/s 4117 oom/timeout/crash: 1/2/1 time: 2s job: 2 dft_time: 0
INFO: exiting: 71 time: 2s
LOG
: >"$dir/empty.log"

expect "plain summary" "$(run_summary "$dir/plain.log")" \
  "   #12691	DONE   cov: 387 ft: 628 corp: 76/4Kb lim: 4096 exec/s: 6345 rss: 85Mb stat::number_of_executed_units: 12691 stat::peak_rss_mb:              85 "
expect "fork summary" "$(run_summary "$dir/fork.log")" \
  "   #8206: cov: 680 ft: 690 corp: 95 exec/s 4117 oom/timeout/crash: 0/0/0 time: 2s job: 2 dft_time: 0"
expect "empty summary" "$(run_summary "$dir/empty.log")" "   no statistics in $dir/empty.log"
expect "plain failures" "$(fork_failures "$dir/plain.log")" 0
expect "fork failures" "$(fork_failures "$dir/fork.log")" 0
expect "fork failing inputs" "$(fork_failures "$dir/fork-failing.log")" 4
expect "empty failures" "$(fork_failures "$dir/empty.log")" 0

[ "$failures" -eq 0 ] || exit 1
echo "fuzz logs: all read"
