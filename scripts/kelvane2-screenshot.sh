#!/usr/bin/env bash
# Makes docs/kelvane2.png: the archive manager's window on the bundled sample archive, run on
# a virtual X server (Xvfb) and captured with ImageMagick's import.
# Usage: bash scripts/kelvane2-screenshot.sh [OUTPUT.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
output="${1:-$root/docs/kelvane2.png}"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kelvane2 kelvane2-cli >/dev/null
bin="$root/build/default/archive_manager"

source "$root/scripts/lib/xvfb.sh"
work="$(mktemp -d)"
app_pid=""
trap xvfb_cleanup EXIT

# The sample car scene, packed compressed, and one file stored as it is.
(cd samples/scenes && "$bin/kelvane2-cli" add "$work/car" --compress 'car.*' 'textures/*.*' >/dev/null)
cp README.md "$work/README.md"
(cd "$work" && "$bin/kelvane2-cli" add "$work/car" README.md >/dev/null)

xvfb_start 1100x600 || { echo "kelvane2-screenshot: no X server could be started" >&2; exit 1; }

# A settings store of its own, so the shot shows only this archive in the recent list.
export VELMAR_REGISTRY="$work/registry.reg"
export TMPDIR="$work"
"$bin/kelvane2" "$work/car.pak" >/dev/null 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Kelvane2 - ' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "kelvane2-screenshot: the window did not appear" >&2; exit 1; }
xdotool windowsize --sync "$window" 1000 260
xdotool windowfocus --sync "$window"
xdotool key --window "$window" Down shift+Down shift+Down
sleep 0.5
import -window "$window" "$output"
echo "wrote $output"
