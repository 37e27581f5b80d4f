#!/usr/bin/env bash
# The main job on the bundled sample: export the sample car scene into an archive with the
# exporter plug-in, list the archive's members, show its collision file through ambrel --info
# and the cooked textures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target dravex-export dravex kelvane2-cli ambrel
build="$root/build/default"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The run keeps its settings and logs to itself.
export VELMAR_REGISTRY="$work/registry.reg" VELMAR_LOG_DIR="$work/logs"

echo "== export samples/scenes/car.gltf =="
"$build/host/dravex-export" samples/scenes/car.gltf "$work/viper.pak" --batch --lod-prefix --lod 10,20,30
echo "== archive members =="
"$build/archive_manager/kelvane2-cli" list "$work/viper"
"$build/archive_manager/kelvane2-cli" extract "$work/viper" "$work/out" --decompress --overwrite-all >/dev/null
echo "== the collision file =="
"$build/collision_editor/ambrel" --info "$work/out/viper_collision_box.zoro"
echo "== cooked textures =="
(cd "$work/out" && ls -1 *.tga *.tx)
echo "== node header viper.h (beside the archive) =="
cat "$work/viper.h"
