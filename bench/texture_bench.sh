#!/usr/bin/env bash
# Texture benchmark: cooks one generated photographic-style RGBA texture with dravex-texture
# (power-of-two 32-bit and 8-bit TGA files and the descriptor) and, in the same run, quantises
# the same picture to 256 colours with pngquant. Prints the best wall time of RUNS runs and the
# peak memory of each, with the ratio ours/pngquant (below 1 is faster).
#
# Usage: bash bench/texture_bench.sh [SIZE] [RUNS]
#   SIZE  width and height of the generated picture (default 2048)
#   RUNS  runs per tool; the fastest counts (default 3)
# The tool is taken from build/default (built here if missing) or from $DRAVEX_TEXTURE.
# Needs ImageMagick (convert), pngquant and GNU time (/usr/bin/time).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-2048}"
runs="${2:-3}"
tool="${DRAVEX_TEXTURE:-$root/build/default/imaging/dravex-texture}"
if [ ! -x "$tool" ]; then
  cmake --preset default -S "$root" >/dev/null
  cmake --build --preset default --target dravex-texture -j "$(nproc)" >/dev/null
fi
for needed in convert pngquant /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "$needed is needed" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/texture-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export VELMAR_LOG_DIR="$work/logs"

# Plasma colour, an alpha channel from a second, blurred plasma, and Gaussian grain: smooth
# regions with fine noise, like a photograph. Fixed seeds make the picture the same each run.
convert -seed 42 -size "${size}x${size}" plasma:fractal \
  \( -seed 7 -size "${size}x${size}" plasma:fractal -colorspace Gray -blur 0x8 -auto-level \) \
  -alpha off -compose CopyOpacity -composite \
  -seed 3 -attenuate 0.4 +noise Gaussian \
  -orient TopLeft -depth 8 "$work/picture.tga"
convert "$work/picture.tga" "$work/picture.png"
colours="$(identify -format '%k' "$work/picture.tga")"

# Runs "$@" RUNS times; prints the fastest wall time (s) and the largest peak RSS (KiB).
measure() {
  local best="" peak=0 line seconds kib
  for _ in $(seq "$runs"); do
    line="$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)"
    seconds="${line% *}"
    kib="${line#* }"
    if [ -z "$best" ] || [ "$(echo "$seconds < $best" | bc)" = 1 ]; then best="$seconds"; fi
    if [ "$kib" -gt "$peak" ]; then peak="$kib"; fi
  done
  echo "$best $peak"
}

read -r ours_s ours_kib < <(measure "$tool" "$work/picture.tga" "$work/out")
read -r peer_s peer_kib < <(measure pngquant 256 --force --output "$work/peer.png" "$work/picture.png")
[ -s "$work/out/picture_${size}x${size}_8.tga" ] || { echo "dravex-texture wrote no 8-bit file" >&2; exit 1; }
[ -s "$work/peer.png" ] || { echo "pngquant wrote nothing" >&2; exit 1; }

echo "picture: ${size}x${size} RGBA, $colours distinct colours; best of $runs runs"
printf '%-16s %10s %14s\n' tool "time (s)" "peak (MiB)"
printf '%-16s %10s %14s\n' dravex-texture "$ours_s" "$(echo "scale=1; $ours_kib / 1024" | bc)"
printf '%-16s %10s %14s\n' "pngquant 256" "$peer_s" "$(echo "scale=1; $peer_kib / 1024" | bc)"
printf 'ratio ours/pngquant: time %.2f, memory %.2f\n' "$(echo "scale=4; $ours_s / $peer_s" | bc)" \
  "$(echo "scale=4; $ours_kib / $peer_kib" | bc)"
