#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (in build/fuzz, every library instrumented) and runs each target on its seed corpus for
# SECONDS (default 120), one target after the other, one process each, at the lowest priority.
# Prints, per target, the executions, the coverage reached (cov: edges, ft: features), the peak
# memory and the findings; the table also goes to build/fuzz/report.txt.
#
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]
#   FUZZ_RUNS=N  stops each target after N executions, should that come before SECONDS (fast
#                targets reach ten million in minutes; the time saved can go to slow ones)
#
# Seeds (small valid files) live in the repository beside each target, in
# <folder>/fuzz/corpus/<target>/, and are only read. What a run adds to the corpus goes to
# build/fuzz/corpus/<target>/ and is kept for the next run. A finding (crash, leak, timeout,
# memory limit) is saved as build/fuzz/findings/<target>-<kind>-<hash>; run the target on that
# file to reproduce it. Not part of CI: fuzzing takes as long as you give it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
shift || true

targets=(reg_text_fuzz number_text_fuzz archive_dir_fuzz archive_compressed_fuzz archive_pair_fuzz
         tga_fuzz zoro_fuzz function_file_fuzz function_edit_fuzz lexer_fuzz collision_fuzz)
[ $# -gt 0 ] && targets=("$@")

bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends clang >/dev/null
fi

build="$PWD/build/fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMAR_FUZZ=ON -DVELMAR_BUILD_GUI=OFF -DVELMAR_BUILD_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

seeds_of() {
  case "$1" in
    reg_text_fuzz|number_text_fuzz) echo common/fuzz/corpus/$1 ;;
    archive_*) echo archive/fuzz/corpus/$1 ;;
    tga_fuzz) echo imaging/fuzz/corpus/$1 ;;
    zoro_fuzz) echo collision_editor/fuzz/corpus/$1 ;;
    function_*) echo function_editor/fuzz/corpus/$1 ;;
    lexer_fuzz|collision_fuzz) echo exporter/fuzz/corpus/$1 ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
# Targets that work on files do so in a private folder under TMPDIR; in memory (tmpfs) their
# flushes cost nothing, which makes the archive target some twenty times faster.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
report="$build/report.txt"
printf '%-24s %12s %8s %8s %8s  %s\n' target executions cov ft rss_mb findings | tee "$report"
for target in "${targets[@]}"; do
  binary="$(find "$build" -name "$target" -type f -perm -u+x | head -1)"
  corpus="$build/corpus/$target"
  seeds="$(seeds_of "$target")"
  mkdir -p "$corpus"
  log="$build/logs/$target.log"
  before="$(ls "$build/findings" | grep -c "^$target-" || true)"
  # -close_fd_mask=1: the tools' progress lines on standard output would only slow the run.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    nice -n 19 "$binary" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$build/findings/$target-" \
      "$corpus" ${seeds:+"$seeds"} >"$log" 2>&1 || true
  runs="$(awk '/stat::number_of_executed_units:/ {n = $2} END {print n}' "$log")"
  rss="$(awk '/stat::peak_rss_mb:/ {n = $2} END {print n}' "$log")"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  after="$(ls "$build/findings" | grep -c "^$target-" || true)"
  found=$((after - before))
  findings="none"
  [ "$found" -gt 0 ] && findings="$found new (see $log)"
  printf '%-24s %12s %8s %8s %8s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${rss:-?}" "$findings" | tee -a "$report"
done
