#!/usr/bin/env bash
# Configures and builds the project with Ninja into ./build (or $BUILD_DIR).
# Arguments name the targets to build (default: all). Warnings are errors here
# (KV8M_WERROR=OFF in the environment turns that off). KV8M_DEBUG_INFO=OFF in the
# environment builds without debug information.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DKV8M_WERROR="${KV8M_WERROR:-ON}" ${KV8M_DEBUG_INFO:+-DKV8M_DEBUG_INFO="$KV8M_DEBUG_INFO"} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "${JOBS:-$(bash "$root/scripts/jobs.sh")}" "${targets[@]}"
