#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then checks the
# install and the package, and the build without the simulator.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer): the
# unit tests of the format library, the serial link, the transfers, the simulator,
# the CLI and the editor, then every fuzz target on its seed corpus and briefly
# (FUZZ_SECONDS each; 0 skips this stage).
if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  # A fixed seed: the same mutations on every run, so a CI result does not depend on luck.
  FUZZ_ARGS="${FUZZ_ARGS:--seed=1}" FUZZ_UNIT_TESTS="test_codeplug test_uart test_transfer test_sim test_cli test_gui test_app" \
    bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
fi
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(bash "$root/scripts/jobs.sh")}" --timeout 300)
# What gets installed and packaged: staged install, validators, lintian, the .deb's files.
bash "$root/scripts/check-install.sh"
# Without the simulator (systems without pseudo-terminals): the libraries and the CLI
# still configure and build. Unoptimised, as this only checks that they build.
echo "== build without the simulator (KV8M_BUILD_SIMULATOR=OFF)"
nosim="${NOSIM_BUILD_DIR:-$root/build-nosim}"
launcher=()
# A compiler cache, where there is one, makes this quick from the second run on.
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$nosim" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 "${launcher[@]}" \
  -DKV8M_BUILD_SIMULATOR=OFF -DKV8M_BUILD_TESTS=OFF -DKV8M_BUILD_BENCH=OFF -DKV8M_WERROR=ON >/dev/null
cmake --build "$nosim" -j "${JOBS:-$(bash "$root/scripts/jobs.sh")}" --target kv8m
