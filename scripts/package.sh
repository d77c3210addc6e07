#!/usr/bin/env bash
# Builds the Debian package from the build in ./build (or $BUILD_DIR): builds what the
# package holds (the programs and the compressed man pages and changelog, not the tests
# and benchmarks), then CPack packs what `cmake --install` puts in place. Prints the
# package's path on the last line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
# Configures the folder and builds the documents first: the cache then says whether
# this system builds the simulator.
bash "$root/scripts/build.sh" kv8m_docs
targets=(kv8m-editor kv8m)
if ! grep -q '^KV8M_BUILD_SIMULATOR:BOOL=OFF' "$build/CMakeCache.txt"; then
  targets+=(kv8m-radio-sim)
fi
bash "$root/scripts/build.sh" "${targets[@]}"
# CPack installs through the "preinstall" target, which otherwise builds everything
# (every test and benchmark) first.
cmake -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$build" >/dev/null
cd "$build"
rm -f ./*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls "$build"/*.deb
