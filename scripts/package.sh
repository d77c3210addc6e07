#!/usr/bin/env bash
# Builds the Debian package from the build in ./build (or $BUILD_DIR): builds what is
# missing there, then CPack packs what `cmake --install` puts in place. Prints the
# package's path on the last line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cd "$build"
rm -f ./*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls "$build"/*.deb
