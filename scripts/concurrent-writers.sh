#!/usr/bin/env bash
# Races real kelvane2-cli writers on one archive, round after round, and checks every round's
# archive member by member against the files that went in.
#
# Usage: bash scripts/concurrent-writers.sh [ROUNDS] [FILES]
#   ROUNDS  rounds per scenario (default 200)
#   FILES   files of each side (default 24, about 20 KiB each)
# The CLI is taken from $KELVANE2_CLI, or from build/default (built there if missing).
#
# Scenarios, each run with the default wait for the write lock and again with
# VELMAR_ARCHIVE_LOCK_WAIT=0 (a writer that finds the archive busy gives up at once):
#   two adds       two `add` runs of different files (both sides also add "shared.bin", with
#                  different bytes) start together on a new archive;
#   add + delete   a `delete` of one member and an `add` of new files start together on an
#                  archive that holds other members.
# A round passes when every writer exited 0 or 1, a writer that exited 1 said why ("being
# written by another program") and left no trace, every member of every writer that exited 0
# is in the archive with its own bytes (extracted and compared), "shared.bin" holds one side's
# bytes whole, no other member is there, and `verify` finds no damage.
#
# Per scenario it prints the rounds, how often the writer started first (refused1: the first
# add, or the delete) and the one started second (refused2: the other add) were refused, how
# often the two runs overlapped, and the second writer's wait: from its start to the first writer's end, the time
# it spent waiting for the lock (median, 95th percentile and maximum, in milliseconds, over the
# rounds in which both went through and overlapped).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-200}"
files="${2:-24}"
source "$root/scripts/lib/kelvane2-cli.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# make_side NAME: FILES files NAME0.bin... of random bytes, and shared.bin.
make_side() {
  mkdir -p "$work/$1"
  for ((i = 0; i < files; i++)); do
    head -c $((16384 + 37 * i)) /dev/urandom >"$work/$1/$1$i.bin"
  done
  head -c 20000 /dev/urandom >"$work/$1/shared.bin"
}

# expected NAME SIDE...: a tree of what the archive must hold, the last side's shared.bin on top.
expected() {
  local target="$work/expect-$1"
  shift
  rm -rf "$target"
  mkdir -p "$target"
  for side in "$@"; do cp "$work/$side"/* "$target/"; done
}

# run_writer TAG FOLDER ARGS...: runs the CLI in FOLDER; leaves "start end status" and stderr.
run_writer() {
  local tag="$1" folder="$2"
  shift 2
  local start="$EPOCHREALTIME" status=0
  (cd "$folder" && "$cli" "$@") >/dev/null 2>"$work/$tag.err" || status=$?
  echo "$start $EPOCHREALTIME $status" >"$work/$tag.time"
}

# The archive must hold exactly one of the expected trees named in "$@" ("none" for empty).
holds_one_of() {
  rm -rf "$work/out"
  "$cli" extract "$work/game" "$work/out" --decompress >/dev/null 2>"$work/extract.err" || return 1
  mkdir -p "$work/out"
  for tree in "$@"; do
    if [ "$tree" = none ]; then
      [ -z "$(ls -A "$work/out")" ] && return 0
    elif diff -r -q "$work/out" "$work/expect-$tree" >/dev/null; then
      return 0
    fi
  done
  return 1
}

failures=0
fail_round() {
  failures=$((failures + 1))
  echo "  round $1 FAILED: $2" >&2
  for f in "$work"/*.err; do sed "s|^|    $(basename "$f"): |" "$f" >&2; done
}

# refused TAG: the writer exited 1 for the lock (and only for it).
refused() {
  local status
  read -r _ _ status <"$work/$1.time"
  [ "$status" = 1 ] && grep -q "is being written by another program" "$work/$1.err"
}
succeeded() {
  local status
  read -r _ _ status <"$work/$1.time"
  [ "$status" = 0 ]
}

# summary NAME: counts and the second writer's wait from "$work/waits" (ms, one per line).
summary() {
  local waits
  waits="$(sort -n "$work/waits")"
  local n
  n="$(wc -l <<<"$waits")"
  [ -z "$waits" ] && n=0
  local median="-" p95="-" max="-"
  if [ "$n" -gt 0 ]; then
    median="$(sed -n "$(((n + 1) / 2))p" <<<"$waits")"
    p95="$(sed -n "$(((n * 95 + 99) / 100))p" <<<"$waits")"
    max="$(tail -1 <<<"$waits")"
  fi
  printf '%-34s %6s %9s %9s %8s %8s %8s %8s %8s\n' "$1" "$rounds" "$refused_first" \
    "$refused_second" "$overlapped" "$median" "$p95" "$max" "$bad"
}

# measure_wait TAG1 TAG2: when both writers went through and their runs overlapped, the
# second writer's wait, from its start to the first one's end ("first": the one that finished
# first).
measure_wait() {
  local s1 e1 s2 e2
  read -r s1 e1 _ <"$work/$1.time"
  read -r s2 e2 _ <"$work/$2.time"
  if (($(bc <<<"$e1 < $e2"))); then
    local first_end="$e1" second_start="$s2"
  else
    local first_end="$e2" second_start="$s1"
  fi
  if (($(bc <<<"$first_end > $second_start"))); then
    overlapped=$((overlapped + 1))
    bc <<<"scale=0; ($first_end - $second_start) * 1000 / 1" >>"$work/waits"
  fi
}

for side in a b k n; do make_side "$side"; done
head -c 50000 /dev/urandom >"$work/k/gone.bin"
expected ab a b
expected ba b a
expected a a
expected b b
expected kn k n      # the delete and the add both went through
rm -f "$work/expect-kn/gone.bin"
expected k k         # the add was refused, the delete went through
rm -f "$work/expect-k/gone.bin"
expected kgn k n     # the delete was refused, the add went through
cp "$work/k/gone.bin" "$work/expect-kgn/"

printf '%-34s %6s %9s %9s %8s %8s %8s %8s %8s\n' scenario rounds refused1 refused2 overlap \
  wait_med wait_p95 wait_max failed
for wait in default 0; do
  if [ "$wait" = default ]; then unset VELMAR_ARCHIVE_LOCK_WAIT; else export VELMAR_ARCHIVE_LOCK_WAIT="$wait"; fi

  # Two adds.
  refused_first=0 refused_second=0 overlapped=0 bad=0
  : >"$work/waits"
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$work"/game.* "$work"/*.err "$work"/*.time
    run_writer one "$work/a" add "$work/game" '*' &
    run_writer two "$work/b" add "$work/game" '*' &
    wait
    trees=()
    if succeeded one && succeeded two; then trees=(ab ba); measure_wait one two
    elif succeeded one && refused two; then trees=(a); refused_second=$((refused_second + 1))
    elif refused one && succeeded two; then trees=(b); refused_first=$((refused_first + 1))
    fi
    if [ ${#trees[@]} -eq 0 ]; then
      bad=$((bad + 1)); fail_round "$round" "unexpected exit codes or messages"
    elif ! holds_one_of "${trees[@]}" || ! "$cli" verify "$work/game" >/dev/null 2>&1; then
      bad=$((bad + 1)); fail_round "$round" "the archive does not hold both sides' members"
    fi
    [ -e "$work/game.pak.lock" ] && { bad=$((bad + 1)); fail_round "$round" "lock file left"; }
  done
  summary "two adds (wait $wait)"

  # An add while a delete runs.
  refused_first=0 refused_second=0 overlapped=0 bad=0
  : >"$work/waits"
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$work"/game.* "$work"/*.err "$work"/*.time
    (cd "$work/k" && VELMAR_ARCHIVE_LOCK_WAIT=30 "$cli" add "$work/game" '*' >/dev/null)
    run_writer one "$work" delete "$work/game" gone.bin &
    run_writer two "$work/n" add "$work/game" '*' &
    wait
    trees=()
    if succeeded one && succeeded two; then trees=(kn); measure_wait one two
    elif succeeded one && refused two; then trees=(k); refused_second=$((refused_second + 1))
    elif refused one && succeeded two; then
      trees=(kgn); refused_first=$((refused_first + 1))
    fi
    if [ ${#trees[@]} -eq 0 ]; then
      bad=$((bad + 1)); fail_round "$round" "unexpected exit codes or messages"
    elif ! holds_one_of "${trees[@]}" || ! "$cli" verify "$work/game" >/dev/null 2>&1; then
      bad=$((bad + 1)); fail_round "$round" "the archive lost or mixed members"
    fi
  done
  summary "add during delete (wait $wait)"
done
[ "$failures" -eq 0 ] || { echo "$failures rounds failed" >&2; exit 1; }
