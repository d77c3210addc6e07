#!/usr/bin/env bash
# Checks what the package holds, without touching the system outside a temporary
# folder: `cmake --install` of the build in ./build (or $BUILD_DIR) into a staging
# folder must hold every expected file; the desktop entry and the AppStream metainfo
# must pass their validators; then the .deb from scripts/package.sh must pass lintian
# without errors and hold the same files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

expected=(
  usr/bin/kv8m
  usr/bin/kv8m-editor
  usr/bin/kv8m-radio-sim
  usr/share/applications/org.kv8m.Editor.desktop
  usr/share/metainfo/org.kv8m.Editor.metainfo.xml
  usr/share/mime/packages/org.kv8m.Editor.xml
  usr/share/icons/hicolor/16x16/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/22x22/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/24x24/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/32x32/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/48x48/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/64x64/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/128x128/apps/org.kv8m.Editor.png
  usr/share/icons/hicolor/256x256/apps/org.kv8m.Editor.png
  usr/share/man/man1/kv8m.1.gz
  usr/share/man/man1/kv8m-editor.1.gz
  usr/share/man/man1/kv8m-radio-sim.1.gz
  usr/share/bash-completion/completions/kv8m
  usr/lib/udev/rules.d/70-kv8m-editor.rules
  usr/share/doc/kv8m-editor/copyright
  usr/share/doc/kv8m-editor/changelog.gz
)

echo "== staged install (cmake --install into $stage)"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
missing=0
for f in "${expected[@]}"; do
  if [ -f "$stage/$f" ]; then echo "  $f"; else echo "  MISSING: $f"; missing=1; fi
done
[ "$missing" = 0 ] || { echo "the staged install lacks files"; exit 1; }

echo "== desktop-file-validate"
desktop-file-validate "$stage/usr/share/applications/org.kv8m.Editor.desktop"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$stage/usr/share/metainfo/org.kv8m.Editor.metainfo.xml"
echo "== the installed programs answer --version"
for p in kv8m kv8m-editor kv8m-radio-sim; do "$stage/usr/bin/$p" --version; done

echo "== package"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
echo "$deb"
echo "== lintian"
# Errors fail the check; warnings are printed for the reader. (Running as root is
# what CI does; lintian only warns about it.)
lintian_out="$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)"
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then echo "lintian reports errors"; exit 1; fi
echo "lintian: no errors"
echo "== dpkg-deb --contents"
contents="$(dpkg-deb --contents "$deb")"
for f in "${expected[@]}"; do
  grep -q " \./$f\$" <<<"$contents" || { echo "  the package lacks $f"; missing=1; }
done
[ "$missing" = 0 ] || exit 1
echo "the package holds all ${#expected[@]} expected files"
