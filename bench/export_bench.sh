#!/usr/bin/env bash
# Export benchmark: a generated textured scene of 1,000,000 triangles exported by dravex-export
# as Car (16 nodes) and as Level, against the Open Asset Import Library's own command-line tool
# on the same file in the same run (`assimp info`: the import alone; `assimp export`: import and
# writing an OBJ file). The compression share is measured too: the export's outputs, restored,
# compressed again with kelvane2-cli add --compress (the same compressor the export uses).
#
# A Level mesh holds at most 20,000 distinct corner vertices, so the Level scene splits the same
# million triangles into 64 nodes of 15,500 triangles (7,938 points each).
#
# Every command runs once per round, the rounds one after another, so a change in the machine's
# load falls on all of them alike; each row is the median of its rounds.
#
# Usage: bash bench/export_bench.sh [ROUNDS]   (default 3; builds what it needs in build/default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/default"
rounds="${1:-3}"
command -v assimp >/dev/null || { echo "assimp (Debian assimp-utils) is needed: bash scripts/install-deps.sh" >&2; exit 1; }
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target dravex-export dravex kelvane2-cli weld_bench -j "$(nproc)" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/export-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export VELMAR_LOG_DIR="$work/logs" VELMAR_REGISTRY="$work/registry.reg"
python3 "$root/bench/make_bench_scene.py" "$work/car" 16 250 125
python3 "$root/bench/make_bench_scene.py" "$work/level" 64 125 62

# Wall seconds of a command (its output discarded), the page cache flushed first.
seconds() {
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The outputs to compress again: those of one Car export, restored.
"$build/host/dravex-export" "$work/car/bench.gltf" "$work/car.pak" --batch --type car >/dev/null 2>&1
"$build/archive_manager/kelvane2-cli" extract "$work/car" "$work/outputs" --decompress >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
imports=() assimp_exports=() cars=() levels=() compressions=()
for ((round = 0; round < rounds; ++round)); do
  imports+=("$(seconds assimp info "$work/car/bench.gltf")")
  assimp_exports+=("$(seconds assimp export "$work/car/bench.gltf" "$work/assimp.obj")")
  rm -f "$work/again.pak" "$work/again.dir"
  compressions+=("$(cd "$work/outputs" && seconds "$build/archive_manager/kelvane2-cli" add "$work/again" --compress '*.*')")
  cars+=("$(seconds "$build/host/dravex-export" "$work/car/bench.gltf" "$work/car.pak" --batch --type car)")
  levels+=("$(seconds "$build/host/dravex-export" "$work/level/bench.gltf" "$work/level.pak" --batch --type level)")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

import=$(median "${imports[@]}")
row() { printf '%-44s %8.2f s  %6.2fx import   (%s)\n' "$1" "$2" "$(echo "$2 / $import" | bc -l)" "$3"; }
car=$(median "${cars[@]}")
compress=$(median "${compressions[@]}")

echo "1,000,000 triangles, textured ($(du -h "$work/car/bench.bin" | cut -f1) of glTF buffers)"
echo "median of $rounds interleaved rounds; load average $load_before before, $load_after after"
row "assimp info (import alone)" "$import" "${imports[*]}"
row "assimp export to OBJ" "$(median "${assimp_exports[@]}")" "${assimp_exports[*]}"
row "compressing the Car outputs" "$compress" "${compressions[*]}"
row "dravex-export --type car (16 nodes)" "$car" "${cars[*]}"
row "dravex-export --type level (64 nodes)" "$(median "${levels[@]}")" "${levels[*]}"
printf '%-44s %8.2f s\n' "Car export less its compression" "$(echo "$car - $compress" | bc -l)"
printf '%-44s %8.2f s\n' "import + compression (the bound for Car)" "$(echo "$import + $compress" | bc -l)"
ratios=()
for ((round = 0; round < rounds; ++round)); do
  ratios+=("$(echo "${cars[round]} / (${imports[round]} + ${compressions[round]})" | bc -l | xargs printf '%.2f')")
done
echo "Car export against its bound, round by round: ${ratios[*]}"
"$build/bench/weld_bench" --benchmark_min_time=0.5
