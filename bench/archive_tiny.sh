# Many tiny files for bench/archive_bench.sh (sourced by it after bench/archive_corpus.sh, whose
# interleaved rounds, timing and medians it reuses): build scripts pack and unpack trees of
# thousands of files of a few dozen bytes, where the cost lies in the work per file (lookups,
# creations, renames), not in the bytes.
#
# For every count in TINY_FILES (environment; default "5000 300000", empty leaves this part
# out) a tree of that many files, a thousand per folder, is made and, in TINY_ROUNDS rounds
# (default: CORPUS_ROUNDS, else 3):
#   add0       packed uncompressed: add / zip -0 -r -D
#   extract    extracted into a new folder: extract --overwrite-all / unzip
#   overwrite  extracted again over the files the extract step made: extract --overwrite-all /
#              unzip -o

# make_tiny_tree FOLDER COUNT: the same tree in every run.
make_tiny_tree() {
  python3 - "$1" "$2" <<'PY'
import os, sys
top, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    k = i // 1000
    folder = os.path.join(top, f"d{k // 20:02d}", f"e{k % 20:02d}")
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"t{i:06d}.txt"), "w") as f:
        f.write(f"tiny file {i}\n" * (1 + i % 7))
PY
}

tiny_round() {
  local w=$corpus_work c=$cli
  corpus_pair add0 "rm -f '$w'/t.pak '$w'/t.dir '$w'/t.zip" \
    "cd '$w/tree' && '$c' add '$w/t' '*.*'" \
    "cd '$w/tree' && zip -0 -r -D -q '$w/t.zip' ."
  corpus_pair extract "rm -rf '$w/out-ours' '$w/out-peer'" \
    "'$c' extract '$w/t' '$w/out-ours' --overwrite-all" \
    "unzip -q '$w/t.zip' -d '$w/out-peer'"
  corpus_pair overwrite ":" \
    "'$c' extract '$w/t' '$w/out-ours' --overwrite-all" \
    "unzip -o -q '$w/t.zip' -d '$w/out-peer'"
  if [ "$round" -eq 1 ]; then
    diff -r -q "$w/tree" "$w/out-ours" >/dev/null \
      || { echo "kelvane2-cli round trip of the tiny files: DIFFERENT" >&2; exit 1; }
    diff -r -q "$w/tree" "$w/out-peer" >/dev/null \
      || { echo "zip round trip of the tiny files: DIFFERENT" >&2; exit 1; }
  fi
}

# bench_tiny_files WORK CLI: one table for every count.
bench_tiny_files() {
  local top=$1 counts=${TINY_FILES-5000 300000}
  local rounds=${TINY_ROUNDS:-${CORPUS_ROUNDS:-3}} count step
  cli=$2
  [ -n "$counts" ] || return 0
  echo "Tiny files (a thousand per folder); median of $rounds interleaved rounds; ratio = median" \
       "of the rounds' ours/peer (below 1 is faster)"
  for count in $counts; do
    corpus_work="$top/tiny-$count"
    mkdir -p "$corpus_work"
    make_tiny_tree "$corpus_work/tree" "$count"
    : >"$corpus_work/times"
    for round in $(seq "$rounds"); do
      echo "  $count tiny files: round $round of $rounds" >&2
      tiny_round
    done
    echo "$count files:"
    printf '%-8s %12s %12s %7s %12s %12s\n' step kelvane2-cli zip/unzip ratio "cpu ours" "cpu peer"
    corpus_row add0 "add -0"
    corpus_row extract extract
    corpus_row overwrite over
    rm -rf "$corpus_work"
  done
  echo "add -0: add / zip -0 -r -D; extract: into a new folder / unzip;" \
       "over: extract --overwrite-all over the files extract made / unzip -o"
}
