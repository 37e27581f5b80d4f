#!/usr/bin/env bash
# The main job on the bundled sample: pack samples/car into a compressed archive, list it,
# extract it with decompression, and show that every extracted file equals its original.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kelvane2-cli
cli="$root/build/default/archive_manager/kelvane2-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
archive="$work/sample"

echo "== add (compressed) =="
(cd "$root/samples" && "$cli" add "$archive" --compress 'car/*.*')
echo "== list =="
"$cli" list "$archive"
echo "== extract (decompressed) =="
"$cli" extract "$archive" "$work/out" --decompress --overwrite-all
echo "== compare =="
diff -r "$root/samples/car" "$work/out/car" && echo "All extracted files equal the originals."
