#!/usr/bin/env bash
# Archive benchmark: packs, lists, checks, extracts and thins out one generated tree with
# kelvane2-cli and with the zip tools in the same run, and prints each step's wall time with the
# ratio ours/zip (below 1 is faster), plus the CPU time (user + system) each tool spent.
#
# Usage: bash bench/archive_bench.sh [FILES] [MEAN_KIB]
#   FILES     number of files in the generated tree (default 3000)
#   MEAN_KIB  mean file size in KiB (default 80: about 240 MB in all)
# Then the same commands on a corpus of real files copied from the system, in interleaved
# rounds with medians (bench/archive_corpus.sh; CORPUS_MB=0 leaves it out).
#        bash bench/archive_bench.sh corpus
#   runs the real corpus alone.
# Last, trees of many tiny files (bench/archive_tiny.sh; TINY_FILES="" leaves them out):
#        bash bench/archive_bench.sh tiny
#   runs them alone.
# The CLI is taken from $KELVANE2_CLI, or from build/default (built there if missing).
#
# Steps: add (kelvane2-cli add --compress / zip -9 -r), list (list / unzip -l, 20 runs each,
# since one run takes milliseconds), verify (verify / unzip -t: read and inflate everything),
# extract (extract --decompress / unzip), over (the same again over the files it made /
# unzip -o), delete (the members of one top folder, about a seventh: delete / zip -d). The rebuild of delete flushes the new archive to the disk (fsync)
# before it switches to it; zip -d does not, so a second row times zip -d followed by a flush
# of the zip file (sync FILE) for the same durability. The page cache is flushed to disk (sync) before every timed run,
# so no run pays for the writes of the one before.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
files="${1:-3000}"
mean_kib="${2:-80}"
source "$root/scripts/lib/kelvane2-cli.sh"
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "zip and unzip are needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/archive-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

source "$root/bench/archive_corpus.sh"
if [ "${1:-}" = corpus ]; then
  bench_real_corpus "$work" "$cli"
  exit 0
fi
source "$root/bench/archive_tiny.sh"
if [ "${1:-}" = tiny ]; then
  bench_tiny_files "$work" "$cli"
  exit 0
fi

# Half the files are text-like (compressible), half are random bytes (incompressible); the
# seed makes the tree the same in every run. Folders nest three deep so recursion and
# member-name folders are exercised.
python3 - "$work/tree" "$files" "$mean_kib" <<'PY'
import os, random, sys
top, count, mean = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) * 1024
rng = random.Random(1234)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))))
         for _ in range(4000)]
for i in range(count):
    folder = os.path.join(top, f"d{i % 7}", f"e{i % 13}", f"f{i % 5}")
    os.makedirs(folder, exist_ok=True)
    size = max(1, int(rng.expovariate(1.0 / mean)))
    if i % 2:
        data = rng.randbytes(size)
    else:
        chunk = " ".join(rng.choices(words, k=rng.randint(2000, 6000))).encode() + b"\n"
        data = (chunk * (size // len(chunk) + 1))[:size]
    with open(os.path.join(folder, f"file{i:05d}.{'bin' if i % 2 else 'txt'}"), "wb") as f:
        f.write(data)
PY
total_mb=$(du -sm "$work/tree" | cut -f1)
echo "Generated $files files, $total_mb MB, in $work/tree"

# timed NAME command...: runs the command with its output discarded (standard error kept in a
# log shown on failure) and stores its wall time in NAME and its CPU time in NAME_cpu.
timed() {
  local name=$1; shift
  local report real user sys
  sync
  report=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>>"$work/errors.log"; } 2>&1 ) || {
    echo "failed: $*" >&2; cat "$work/errors.log" >&2; exit 1; }
  read -r real user sys <<<"$report"
  printf -v "$name" '%.3f' "$real"
  printf -v "${name}_cpu" '%.3f' "$(echo "$user + $sys" | bc -l)"
}
repeat() { local n=$1; shift; for _ in $(seq "$n"); do "$@"; done; }

timed ours_add  bash -c "cd '$work/tree' && '$cli' add '$work/bench' --compress '*.*'"
timed zip_add   bash -c "cd '$work/tree' && zip -9 -r -q '$work/bench.zip' ."
timed ours_list repeat 20 "$cli" list "$work/bench"
timed zip_list  repeat 20 unzip -l "$work/bench.zip"
timed ours_verify "$cli" verify "$work/bench"
timed zip_verify  unzip -tq "$work/bench.zip"
timed ours_ext  "$cli" extract "$work/bench" "$work/out-ours" --decompress --overwrite-all
timed zip_ext   unzip -q "$work/bench.zip" -d "$work/out-zip"
timed ours_over "$cli" extract "$work/bench" "$work/out-ours" --decompress --overwrite-all
timed zip_over  unzip -o -q "$work/bench.zip" -d "$work/out-zip"

diff -r -q "$work/tree" "$work/out-ours" >/dev/null && echo "kelvane2-cli round trip: identical" \
  || { echo "kelvane2-cli round trip: DIFFERENT" >&2; exit 1; }
diff -r -q "$work/tree" "$work/out-zip" >/dev/null \
  || { echo "zip round trip: DIFFERENT" >&2; exit 1; }
ours_size=$(( $(stat -c %s "$work/bench.pak") + $(stat -c %s "$work/bench.dir") ))
zip_size=$(stat -c %s "$work/bench.zip")

# Delete every member under d0 (names given with '/', which the CLI maps to '\').
(cd "$work/tree" && find d0 -type f | sort) > "$work/deleted.txt"
cp "$work/bench.zip" "$work/bench-flushed.zip"
timed ours_del bash -c "xargs -a '$work/deleted.txt' -d '\n' '$cli' delete '$work/bench'"
timed zip_del  zip -q -d "$work/bench.zip" 'd0/*'
timed zip_delf bash -c "zip -q -d '$work/bench-flushed.zip' 'd0/*' && sync '$work/bench-flushed.zip'"
kept=$(( files - $(wc -l < "$work/deleted.txt") ))
"$cli" list "$work/bench" | grep -q "  $kept files$" \
  || { echo "kelvane2-cli delete: expected $kept members" >&2; exit 1; }
"$cli" verify "$work/bench" >/dev/null

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
row() {  # row STEP OURS ZIP OURS_CPU ZIP_CPU
  printf '%-8s %11ss %11ss %7s %11ss %11ss\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4" "$5"
}
printf '%-8s %12s %12s %7s %12s %12s\n' step kelvane2-cli zip/unzip ratio "cpu ours" "cpu zip"
row add     "$ours_add"    "$zip_add"    "$ours_add_cpu"    "$zip_add_cpu"
row list    "$ours_list"   "$zip_list"   "$ours_list_cpu"   "$zip_list_cpu"
row verify  "$ours_verify" "$zip_verify" "$ours_verify_cpu" "$zip_verify_cpu"
row extract "$ours_ext"    "$zip_ext"    "$ours_ext_cpu"    "$zip_ext_cpu"
row over    "$ours_over"   "$zip_over"   "$ours_over_cpu"   "$zip_over_cpu"
row delete  "$ours_del"    "$zip_del"    "$ours_del_cpu"    "$zip_del_cpu"
row delete+ "$ours_del"    "$zip_delf"   "$ours_del_cpu"    "$zip_delf_cpu"
printf '%-8s %12s %12s %7s\n' size "$ours_size" "$zip_size" "$(ratio "$ours_size" "$zip_size")"

if [ "${CORPUS_MB:-250}" != 0 ]; then
  echo
  bench_real_corpus "$work" "$cli"
fi

if [ -n "${TINY_FILES-5000 300000}" ]; then
  echo
  bench_tiny_files "$work" "$cli"
fi
