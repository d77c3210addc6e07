#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# into ./build-fuzz (or $FUZZ_BUILD_DIR) and runs each for SECONDS (default 60).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Each target first runs its seed corpus (fuzz/corpus/<target>/) once as a
# regression test, then fuzzes from it. What the fuzzer learns goes into a work
# corpus under the build folder, never into the seed corpus. Crashes are saved in
# the build folder's artifacts/ and make the script fail; so does an input that runs
# longer than 60 s (generous, so that a loaded machine does not pass for a hang).
#   FUZZ_TARGETS="fm_block serial_link"  only these targets
#   FUZZ_ARGS="-fork=1 -ignore_crashes=1" more libFuzzer options (long runs)
#   FUZZ_UNIT_TESTS="test_codeplug test_gui"  also build these unit test programs in the
#                                    same sanitizer build and run them first (offscreen), each
#                                    split into JOBS shards that run side by side
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(${FUZZ_TARGETS:-codeplug_image fm_block message_entries channel_csv addressbook_csv build_json messages_json serial_link chirp_csv qdmr_yaml})

bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # -O1 with line tables only: the usual sanitizer build, a third quicker to compile
  # than -O2 with full debug information, and stack traces still name every line.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_COMPILER=clang++ -DKV8M_SANITIZE=address,undefined -DKV8M_FUZZ=ON \
    -DKV8M_BUILD_BENCH=OFF >/dev/null
fi
unit_tests=(${FUZZ_UNIT_TESTS:-})
cmake --build "$build" -j "${JOBS:-$(bash "$root/scripts/jobs.sh")}" --target "${targets[@]/#/fuzz_}" "${unit_tests[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16:max_malloc_fill_size=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/artifacts"
shards="${JOBS:-$(bash "$root/scripts/jobs.sh")}"
unit_failed=()
for t in "${unit_tests[@]}"; do
  echo "== $t under AddressSanitizer and UndefinedBehaviorSanitizer ($shards shards)"
  pids=()
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
      "$build/tests/$t" --gtest_brief=1 >"$build/artifacts/$t.shard$i.log" 2>&1 &
    pids+=($!)
  done
  ok=1
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
      ok=0
      echo "$t, shard $i of $shards, failed:"
      tail -n 60 "$build/artifacts/$t.shard$i.log"
    fi
  done
  if [ "$ok" = 1 ]; then echo "$t: passed"; else unit_failed+=("$t"); fi
done
if [ ${#unit_failed[@]} -gt 0 ]; then
  echo "unit test programs failing under the sanitizers: ${unit_failed[*]}"
  exit 1
fi
# run_summary and fork_failures: what a run's log says of it.
source "$root/scripts/fuzz-logs.sh"

failed=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  seeds="$root/fuzz/corpus/$t"
  work="$build/corpus/$t"
  mkdir -p "$work"
  dict=()
  max_len=4096
  case "$t" in
    serial_link) max_len=32768 ;;
    build_json|messages_json) dict=(-dict="$root/fuzz/dict/json.dict") ;;
    channel_csv) dict=(-dict="$root/fuzz/dict/channel_csv.dict") ;;
    chirp_csv) dict=(-dict="$root/fuzz/dict/chirp_csv.dict") ;;
    addressbook_csv) dict=(-dict="$root/fuzz/dict/addressbook_csv.dict") ;;
    codeplug_image) dict=(-dict="$root/fuzz/dict/codeplug_image.dict") ;;
  esac
  echo "== $t: seed corpus, then ${seconds} s of fuzzing"
  if ! "$exe" -runs=0 "$seeds" >"$build/artifacts/$t.seeds.log" 2>&1; then
    echo "$t: an input of the seed corpus fails:"; tail -n 30 "$build/artifacts/$t.seeds.log"
    failed+=("$t")
    continue
  fi
  # shellcheck disable=SC2086
  if ! "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "${dict[@]}" ${FUZZ_ARGS:-} "$work" "$seeds" \
      >"$build/artifacts/$t.log" 2>&1; then
    echo "$t: the fuzzer found a failure:"
    grep -E '^(fuzz:|SUMMARY|==[0-9]+==ERROR)' "$build/artifacts/$t.log" | head -5 || true
    failed+=("$t")
  fi
  run_summary "$build/artifacts/$t.log"
  found="$(fork_failures "$build/artifacts/$t.log")"
  if [ "$found" -gt 0 ] || grep -q 'Test unit written' "$build/artifacts/$t.log"; then
    [ "$found" -eq 0 ] || echo "$t: $found failing inputs (oom/timeout/crash) in fork mode"
    [[ " ${failed[*]} " == *" $t "* ]] || failed+=("$t")
  fi
  if [[ " ${failed[*]} " == *" $t "* ]]; then
    find "$build/artifacts" -maxdepth 1 -name "$t-*" -printf '   %f\n' | head -n 5 || true
  else
    echo "$t: passed"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with failures: ${failed[*]}"
  exit 1
fi
echo "fuzz targets: all ${#targets[@]} passed"
