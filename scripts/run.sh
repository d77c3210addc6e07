#!/usr/bin/env bash
# Installs what is missing, builds the three programs (not the tests and benchmarks)
# and starts the editor. Arguments go to the editor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
echo "Building kv8m-editor, kv8m and kv8m-radio-sim into $build (the first time takes a few minutes on two cores)..."
targets=(kv8m-editor kv8m)
if [ -f "$build/CMakeCache.txt" ] && grep -q '^KV8M_BUILD_SIMULATOR:BOOL=OFF' "$build/CMakeCache.txt"; then
  :
else
  targets+=(kv8m-radio-sim)
fi
bash "$root/scripts/build.sh" "${targets[@]}"
echo "Starting kv8m-editor $*"
exec "$build/src/kv8m-editor" "$@"
