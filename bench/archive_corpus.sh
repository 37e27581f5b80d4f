# Real files for bench/archive_bench.sh (sourced by it): a corpus copied from this system, and
# every command of kelvane2-cli timed on it against the zip tools, in interleaved rounds.
#
# The corpus is documentation (/usr/share/doc), headers (/usr/include) and shared libraries
# (/usr/lib/<multiarch>/*.so*): text, already compressed files and machine code, as content
# builds meet them. Files are taken in the order of a hash of their path, which spreads the
# choice over every package, until each source's share of the size is reached (40% documents,
# 20% headers, 40% libraries). The same system gives the same corpus in every run. Files over
# 16 MB, links, names starting with '.', names with characters a shell pattern or a member
# name would treat specially, and names that equal a name already taken when letter case is
# ignored (member names ignore it) are left out. Member names that share a beginning, letter
# case aside, are spelled as the first one was, so the round trip compares names without
# regard to letter case.
#
# Each round runs every step once with each tool, the tool that goes first alternating between
# rounds; the rows give the median wall time of each tool over the rounds, the median of the
# rounds' ratios ours/peer (each taken from two runs moments apart, so the load of the shared
# machine weighs on both alike) and the median CPU time (user + system).
#
# Knobs (environment): CORPUS_MB (default 250), CORPUS_ROUNDS (default 3),
# ARCHIVE_BENCH_LEVELS=1 also prints the compression level table of bench/deflate_levels.cpp
# for the corpus.

# make_real_corpus FOLDER MB: copies the corpus into FOLDER; prints "FILES BYTES".
make_real_corpus() {
  python3 - "$1" "$2" <<'PY'
import hashlib, os, shutil, stat, sys, sysconfig
out, budget = sys.argv[1], float(sys.argv[2]) * 1e6
multiarch = sysconfig.get_config_var("MULTIARCH") or "x86_64-linux-gnu"
sources = [("doc", "/usr/share/doc", 0.4, lambda name: True),
           ("include", "/usr/include", 0.2, lambda name: True),
           ("lib", f"/usr/lib/{multiarch}", 0.4, lambda name: ".so" in name)]
allowed = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+=,@%~/")
files = size_total = 0
taken = set()  # every file and folder path taken, in lower case
for top, source, share, wanted in sources:
    candidates = []
    for folder, dirs, names in os.walk(source):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, source)
            if name.startswith(".") or not wanted(name) or not set(relative) <= allowed:
                continue
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(info.st_mode) and 0 < info.st_size <= 16_000_000 \
                    and os.access(path, os.R_OK):
                key = hashlib.sha1(relative.encode()).digest()
                candidates.append((key, relative, info.st_size))
    room = share * budget
    for _, relative, size in sorted(candidates):
        path = f"{top}/{relative}".lower()
        folders = [path[:i] for i, c in enumerate(path) if c == "/"]
        clash = path in taken or f"{path}/" in taken or any(f in taken for f in folders)
        if size > room or clash:
            continue
        taken.add(path)
        taken.update(f"{f}/" for f in folders)
        target = os.path.join(out, top, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(source, relative), target)
        room -= size
        files += 1
        size_total += size
print(files, size_total)
PY
}

# same_files A B: true when the two trees hold the same files with the same content, names
# compared without regard to letter case.
same_files() {
  python3 - "$1" "$2" <<'PY'
import hashlib, os, sys
def files(top):
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top).lower()] = hashlib.sha1(f.read()).digest()
    return found
sys.exit(0 if files(sys.argv[1]) == files(sys.argv[2]) else 1)
PY
}

# corpus_timed STEP TOOL command...: runs the command after flushing the page cache's writes,
# output discarded (standard error kept for a failure), and records its wall and CPU time.
corpus_timed() {
  local step=$1 tool=$2; shift 2
  local report real user sys
  sync
  report=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>>"$corpus_work/errors.log"; } 2>&1 ) || {
    echo "failed: $*" >&2; cat "$corpus_work/errors.log" >&2; exit 1; }
  read -r real user sys <<<"$report"
  echo "$step $tool $round $real $(echo "$user + $sys" | bc -l)" >>"$corpus_work/times"
}

# corpus_pair STEP PREPARE OURS PEER: PREPARE (untimed) then the timed OURS and PEER commands
# (strings for bash -c), in this round's order.
corpus_pair() {
  local step=$1 prepare=$2 ours=$3 peer=$4
  bash -c "$prepare"
  if [ $((round % 2)) -eq 1 ]; then
    corpus_timed "$step" ours bash -c "$ours"
    corpus_timed "$step" peer bash -c "$peer"
  else
    corpus_timed "$step" peer bash -c "$peer"
    corpus_timed "$step" ours bash -c "$ours"
  fi
}

corpus_round() {
  local w=$corpus_work c=$cli
  corpus_pair add9 "rm -f '$w'/c.pak '$w'/c.dir '$w'/c.zip" \
    "cd '$w/corpus' && '$c' add '$w/c' --compress '*.*'" \
    "cd '$w/corpus' && zip -9 -r -q '$w/c.zip' ."
  corpus_pair add0 "rm -f '$w'/s.pak '$w'/s.dir '$w'/s.zip" \
    "cd '$w/corpus' && '$c' add '$w/s' '*.*'" \
    "cd '$w/corpus' && zip -0 -r -D -q '$w/s.zip' ."
  corpus_pair list ":" \
    "for i in \$(seq 20); do '$c' list '$w/c'; done" \
    "for i in \$(seq 20); do unzip -l '$w/c.zip'; done"
  corpus_pair verify ":" "'$c' verify '$w/c'" "unzip -tq '$w/c.zip'"
  corpus_pair extract "rm -rf '$w/out-ours' '$w/out-peer'" \
    "'$c' extract '$w/c' '$w/out-ours' --decompress --overwrite-all" \
    "unzip -q '$w/c.zip' -d '$w/out-peer'"
  # Extracted again over the files the extract step made, as build scripts do.
  corpus_pair overwrite ":" \
    "'$c' extract '$w/c' '$w/out-ours' --decompress --overwrite-all" \
    "unzip -o -q '$w/c.zip' -d '$w/out-peer'"
  if [ "$round" -eq 1 ]; then
    same_files "$w/corpus" "$w/out-ours" \
      || { echo "kelvane2-cli round trip of the corpus: DIFFERENT" >&2; exit 1; }
    same_files "$w/corpus" "$w/out-peer" \
      || { echo "zip round trip of the corpus: DIFFERENT" >&2; exit 1; }
  fi
  # Every header goes: about a fifth of the corpus. The rebuild flushes the new archive to the
  # disk before switching to it, so the peer's row flushes the zip file too.
  corpus_pair delete "cp '$w/c.pak' '$w/d.pak' && cp '$w/c.dir' '$w/d.dir' && cp '$w/c.zip' '$w/d.zip'" \
    "'$c' delete '$w/d' \$(cat '$w/deleted.txt')" \
    "zip -q -d '$w/d.zip' 'include/*' && sync '$w/d.zip'"
}

# corpus_row STEP LABEL: the medians of STEP's times, and of its rounds' ratios.
corpus_row() {
  awk -v step="$1" -v label="$2" '
    function median(values, n,   i, j, t) {
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
          t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    $1 != step { next }
    $2 == "ours" { ours[$3] = $4; ours_cpu[++n_ours] = $5 }
    $2 == "peer" { peer[$3] = $4; peer_cpu[++n_peer] = $5 }
    END {
      n = 0
      for (r in ours) { a[++n] = ours[r]; b[n] = peer[r]; q[n] = ours[r] / peer[r] }
      printf "%-8s %11.2fs %11.2fs %7.2f %11.2fs %11.2fs\n", label, median(a, n), median(b, n),
        median(q, n), median(ours_cpu, n_ours), median(peer_cpu, n_peer)
    }' "$corpus_work/times"
}

# bench_real_corpus WORK CLI: makes the corpus under WORK and prints its table.
bench_real_corpus() {
  corpus_work=$1 cli=$2
  local mb=${CORPUS_MB:-250} rounds=${CORPUS_ROUNDS:-3} made
  made=$(make_real_corpus "$corpus_work/corpus" "$mb")
  echo "Real corpus: ${made% *} files, $(( ${made#* } / 1000000 )) MB in $corpus_work/corpus" \
       "(documents, headers, shared libraries)"
  (cd "$corpus_work/corpus" && find include -type f | sort) >"$corpus_work/deleted.txt"
  : >"$corpus_work/times"
  for round in $(seq "$rounds"); do
    echo "  round $round of $rounds" >&2
    corpus_round
  done
  local ours_size=$(( $(stat -c %s "$corpus_work/c.pak") + $(stat -c %s "$corpus_work/c.dir") ))
  local zip_size stored_size stored_zip
  zip_size=$(stat -c %s "$corpus_work/c.zip")
  stored_size=$(( $(stat -c %s "$corpus_work/s.pak") + $(stat -c %s "$corpus_work/s.dir") ))
  stored_zip=$(stat -c %s "$corpus_work/s.zip")
  local kept=$(( ${made% *} - $(wc -l <"$corpus_work/deleted.txt") ))
  "$cli" list "$corpus_work/d" | grep -q "  $kept files$" \
    || { echo "kelvane2-cli delete on the corpus: expected $kept members" >&2; exit 1; }

  echo "Median of $rounds interleaved rounds; ratio = median of the rounds' ours/peer" \
       "(below 1 is faster)"
  printf '%-8s %12s %12s %7s %12s %12s\n' step kelvane2-cli zip/unzip ratio "cpu ours" "cpu peer"
  corpus_row add9 "add -9"
  corpus_row add0 "add -0"
  local step
  for step in list verify extract; do corpus_row "$step" "$step"; done
  corpus_row overwrite over
  corpus_row delete delete
  echo "add -9: add --compress / zip -9 -r; add -0: add / zip -0 -r -D; list: 20 runs each"
  echo "over: extract --decompress --overwrite-all over the files extract made / unzip -o"
  echo "delete: every header; zip -d is followed by a flush of the zip file (sync), as the" \
       "rebuild flushes its archive"
  printf '%-8s %12s %12s %7.2f   (add --compress / zip -9)\n' size "$ours_size" "$zip_size" \
    "$(echo "$ours_size / $zip_size" | bc -l)"
  printf '%-8s %12s %12s %7.2f   (add / zip -0)\n' size "$stored_size" "$stored_zip" \
    "$(echo "$stored_size / $stored_zip" | bc -l)"
  if [ "${ARCHIVE_BENCH_LEVELS:-0}" = 1 ]; then
    local levels="$root/build/default/bench/deflate_levels"
    [ -x "$levels" ] || (cd "$root" && cmake --build --preset default --target deflate_levels >/dev/null)
    echo "Compression levels on the corpus (CPU time of one thread, each file on its own):"
    "$levels" "$corpus_work/corpus"
  fi
}
