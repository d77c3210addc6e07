#!/usr/bin/env bash
# Renders every tab and dialog of the editor, in both themes, at 1366 x 768 and
# 1600 x 1000, to PNG files under the folder given (the images are not committed):
#
#   scripts/screenshots.sh OUT_DIR [WIDTHxHEIGHT ...]
#
# OUT_DIR/{size}/{theme}/ holds the editor started in that theme, and
# OUT_DIR/{size}/{theme}-switched/ the same screens after switching to it while
# running. Each image is the whole virtual screen, so a window that does not fit shows
# as cut; the tool's listing (OUT_DIR/{size}/*.txt) says so too. A switched screen
# that differs from the same screen started in that theme is listed at the end: that
# is a colour that did not follow the switch.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ $# -lt 1 ]; then
  echo "usage: $0 OUT_DIR [WIDTHxHEIGHT ...]" >&2
  exit 2
fi
out="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1366x768 1600x1000)

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target kv8m-screens -j "${JOBS:-$(bash "$root/scripts/jobs.sh")}"
tool="$build/tools/kv8m-screens"

for size in "${sizes[@]}"; do
  for theme in light dark; do
    echo "== $size, started $theme"
    mkdir -p "$out/$size"
    # A fresh X server per run, of exactly this size; no window manager, so the
    # window's own placement is what shows.
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${size}x24 -dpi 96" \
      "$tool" "$out/$size" --theme "$theme" 2>"$out/$size/started-$theme.log" | tee "$out/$size/started-$theme.txt"
  done
done

echo "== screens that differ after a theme switch from the same screen started in that theme"
for size in "${sizes[@]}"; do
  for theme in light dark; do
    "$tool" --compare "$out/$size/$theme" "$out/$size/$theme-switched" | sed "s|^|$size $theme: |"
  done
done
echo "Images are in $out"
