#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer): the
# format library and serial link tests, then every fuzz target on its seed corpus
# and briefly (FUZZ_SECONDS each; 0 skips this stage).
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  # A fixed seed: the same mutations on every run, so a CI result does not depend on luck.
  FUZZ_ARGS="${FUZZ_ARGS:--seed=1}" FUZZ_UNIT_TESTS="test_codeplug test_uart" \
    bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
fi
cd "$build"
ctest --output-on-failure -j "${JOBS:-2}" --timeout 300
