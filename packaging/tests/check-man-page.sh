#!/usr/bin/env bash
# Checks that a program's --help and its man page agree: every option and command word the
# usage names is in the page, and every option the page names is in the usage (--help and -h
# aside).
# Usage: check-man-page.sh PROGRAM PAGE.scd
set -euo pipefail
program="$1" page="$2"
name="$(basename "$program")"

usage="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 30 "$program" --help)"
# scdoc escapes underscores; the page's text as a reader sees it.
text="$(sed 's/\\_/_/g; s/[*]//g' "$page")"

failed=0
options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
commands() { grep -oE -- "$name [a-z][a-z-]*" | sort -u; }

for word in $(options <<<"$usage") ; do
  grep -qF -- "$word" <<<"$text" || { echo "$name: $word is in --help but not in ${page##*/}"; failed=1; }
done
while read -r command; do
  [ -n "$command" ] || continue
  grep -qF -- "$command" <<<"$text" || { echo "$name: \"$command\" is in --help but not in ${page##*/}"; failed=1; }
done < <(commands <<<"$usage")
for word in $(options <<<"$text"); do
  case "$word" in --help) continue ;; esac
  grep -qF -- "$word" <<<"$usage" || { echo "$name: $word is in ${page##*/} but not in --help"; failed=1; }
done
exit "$failed"
