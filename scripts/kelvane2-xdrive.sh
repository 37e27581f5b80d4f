#!/usr/bin/env bash
# Drives the archive manager's window on a virtual X server (Xvfb, no window manager) with the
# keyboard only, as a user would: open an archive from the command line, then Add, Extract,
# Delete, New, a recent file, Verify and Exit, each through Alt+F and the menu's mnemonics,
# checking the window titles exactly and the archive on disk with kelvane2-cli after every step. While
# the window is open, kelvane2-cli must be able to write the archive at once (the window never
# keeps it open for writing between commands).
# Usage: bash scripts/kelvane2-xdrive.sh [BUILD_DIR]   (default build/default, already built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
bin="$build/archive_manager"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "kelvane2-xdrive: $tool is not installed" >&2; exit 2; }
done
[ -x "$bin/kelvane2" ] && [ -x "$bin/kelvane2-cli" ] ||
  { echo "kelvane2-xdrive: build kelvane2 and kelvane2-cli in $build first" >&2; exit 2; }

source "$root/scripts/lib/xvfb.sh"
work="$(mktemp -d)"
app_pid=""
trap xvfb_cleanup EXIT
fail() {
  echo "kelvane2-xdrive: FAILED: $*" >&2
  [ -n "${main:-}" ] && echo "  main window title: [$(xdotool getwindowname "$main" 2>/dev/null)]" >&2
  echo "  keyboard on: [$(xdotool getwindowfocus getwindowname 2>/dev/null)]" >&2
  [ -s "$work/kelvane2.log" ] && sed "s/^/  kelvane2: /" "$work/kelvane2.log" >&2
  exit 1
}
step() { echo "kelvane2-xdrive: $*"; }

# Waits (10 s at most) until `check` succeeds.
wait_for() {
  local what="$1"; shift
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  fail "$what"
}
visible_window() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
focused_title_is() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }
main_title_is() { [ "$(xdotool getwindowname "$main" 2>/dev/null)" = "$1" ]; }
members() { "$bin/kelvane2-cli" list "$1" | awk 'NR > 2 && /^[0-9A-F]+ +[0-9]+ / { print $3 }' | sort | tr '\n' ' '; }
title_of() { echo "Kelvane2 - $1 $2 files $(( $(stat -c %s "$1") / 1024 ))kb "; }
menu() { xdotool key alt+f; sleep 0.3; xdotool key "$1"; }

mkdir -p "$work/in" "$work/out" "$work/tmp"
seq 1 3000 > "$work/in/a.txt"
seq 1 2000 > "$work/in/b.txt"
echo small > "$work/in/c.txt"
(cd "$work/in" && "$bin/kelvane2-cli" add "$work/cars" --compress a.txt b.txt >/dev/null)

xvfb_start 1280x800 || fail "no X server could be started"
export VELMAR_REGISTRY="$work/registry.reg" TMPDIR="$work/tmp"

step "open the archive named on the command line"
"$bin/kelvane2" "$work/cars.pak" >"$work/kelvane2.log" 2>&1 &
app_pid=$!
wait_for "main window" visible_window '^Kelvane2 - '
main="$(xdotool search --onlyvisible --name '^Kelvane2 - ' | head -1)"
wait_for "title after open" main_title_is "$(title_of "$work/cars.pak" 2)"
wait_for "keyboard on the main window" focused_title_is "$(title_of "$work/cars.pak" 2)"

step "Add (Alt+F, A): c.txt, compressed"
menu a
wait_for "the Add file dialog" focused_title_is "Open"
xdotool type --delay 5 "$work/in/c.txt"; xdotool key Return
wait_for "Compress Query" focused_title_is "Compress Query"
xdotool key y
members_are() { [ "$(members "$work/cars")" = "$1" ]; }
wait_for "members after Add" members_are "a.txt b.txt c.txt "
wait_for "title after Add" main_title_is "$(title_of "$work/cars.pak" 3)"
# The window holds the archive read-only now: another writer gets it at once.
echo other > "$work/in/d.txt"
(cd "$work/in" && VELMAR_ARCHIVE_LOCK_WAIT=0 "$bin/kelvane2-cli" add "$work/cars" d.txt >/dev/null) ||
  fail "the archive is still held for writing after Add"
VELMAR_ARCHIVE_LOCK_WAIT=0 "$bin/kelvane2-cli" delete "$work/cars" d.txt >/dev/null
wait_for "keyboard back on the main window" focused_title_is "$(title_of "$work/cars.pak" 3)"

step "Extract (Ctrl+A, Alt+F, E) into a chosen folder"
xdotool key ctrl+a; sleep 0.2
menu e
wait_for "Select Directory" focused_title_is "Select Directory"
xdotool type --delay 5 "$work/out"; xdotool key Return
wait_for "extracted files" test -s "$work/out/c.txt"
cmp -s "$work/out/a.txt" "$work/in/a.txt" || fail "a.txt is not restored"
cmp -s "$work/out/c.txt" "$work/in/c.txt" || fail "c.txt differs"
wait_for "keyboard back after Extract" focused_title_is "$(xdotool getwindowname "$main")"

step "Extract again: Overwrite Query, No To All (L)"
echo changed > "$work/out/b.txt"
menu e
wait_for "Select Directory" focused_title_is "Select Directory"
xdotool key Return
wait_for "Overwrite Query" focused_title_is "Overwrite Query"
xdotool key l
wait_for "keyboard back after the question" focused_title_is "$(xdotool getwindowname "$main")"
[ "$(cat "$work/out/b.txt")" = changed ] || fail "No To All overwrote b.txt"

step "Delete (Down, Alt+F, D): the second row alone"
xdotool key Down; sleep 0.2
menu d
wait_for "Delete Query" focused_title_is "Delete Query"
xdotool key y
wait_for "members after Delete" members_are "a.txt c.txt "
wait_for "title after Delete" main_title_is "$(title_of "$work/cars.pak" 2)"

step "New (Alt+F, N): a name without an extension"
wait_for "keyboard back after Delete" focused_title_is "$(xdotool getwindowname "$main")"
menu n
wait_for "the New file dialog" visible_window '^Save As$'
xdotool type --delay 5 "$work/fresh"; xdotool key Return
wait_for "title after New" main_title_is "Kelvane2 - $work/fresh.pak"
[ ! -e "$work/fresh.pak" ] && [ ! -e "$work/fresh.dir" ] || fail "New wrote files before the first Add"

step "Recent Files (Alt+F, F, 1): back to the archive"
wait_for "keyboard back after New" focused_title_is "Kelvane2 - $work/fresh.pak"
menu f; sleep 0.3; xdotool key 1
wait_for "title after the recent file" main_title_is "$(title_of "$work/cars.pak" 2)"

step "Verify (Alt+F, V)"
wait_for "keyboard back after the recent file" focused_title_is "$(title_of "$work/cars.pak" 2)"
menu v
wait_for "the Verify report" focused_title_is "Verify"
xdotool key Return
wait_for "keyboard back after Verify" focused_title_is "$(title_of "$work/cars.pak" 2)"

step "Exit (Alt+F, X)"
menu x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end"
wait "$app_pid" || fail "exit code $?"
app_pid=""
grep -q '"WindowWidth"=dword:' "$work/registry.reg" || fail "the window size was not saved"
grep -q "\"Document1\"=\"$work/cars.pak\"" "$work/registry.reg" || fail "the recent list was not saved"
step "all steps passed"
