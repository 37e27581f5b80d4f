#!/usr/bin/env bash
# Checks an installed tree on its own: every program runs from the tree's bin folder, with its
# man page; the desktop entries name installed programs, icons and MIME types; and the
# installed dravex-export loads the installed plug-in and exports the sample car scene while
# the source and build folders are hidden (in a private mount namespace, where the system
# allows one), so nothing is found through them.
#
# Usage: check-install.sh [--no-man-pages] --build BUILD_DIR SOURCE_DIR PROGRAM...
#          installs BUILD_DIR with `cmake --install` into a temporary prefix and checks it
#        check-install.sh [--no-man-pages] --tree PREFIX SOURCE_DIR PROGRAM...
#          checks a tree installed already (such as an unpacked package's usr folder)
set -euo pipefail

man_pages=1
if [ "${1:-}" = --no-man-pages ]; then man_pages=0; shift; fi
mode="$1" from="$(cd "$2" && pwd)" source="$(cd "$3" && pwd)"
shift 3
programs=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "$mode" = --build ]; then
  cmake --install "$from" --prefix "$work/staged" >/dev/null
  # An installed tree must not depend on the prefix it was installed for.
  mv "$work/staged" "$work/prefix"
  prefix="$work/prefix" hidden=("$from" "$source")
else
  prefix="$from" hidden=("$source")
fi
cp -r "$source/samples/scenes" "$work/scenes"

cat >"$work/checks.sh" <<'CHECKS'
set -uo pipefail
prefix="$1" work="$2" man_pages="$3"
shift 3
failed=0
fail() { echo "install check: $*"; failed=1; }
export VELMAR_REGISTRY="$work/registry.reg" VELMAR_LOG_DIR="$work/logs" PATH="$prefix/bin:/usr/bin:/bin"
unset DISPLAY WAYLAND_DISPLAY DRAVEX_PLUGIN

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || { fail "$program is not installed in bin"; continue; }
  timeout 30 "$program" --help >/dev/null || fail "$program --help failed"
  if [ "$man_pages" = 1 ]; then
    page="$prefix/share/man/man1/$program.1.gz"
    gzip -dc "$page" 2>/dev/null | grep -q '^\.TH' || fail "no man page $page"
  fi
done

for entry in "$prefix"/share/applications/*.desktop; do
  [ -e "$entry" ] || continue
  exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
  [ -x "$prefix/bin/$exec_name" ] || fail "${entry##*/} runs $exec_name, which is not installed"
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "${entry##*/}: no icon $icon.svg"
  for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
    grep -qs "type=\"$type\"" "$prefix"/share/mime/packages/*.xml || fail "${entry##*/}: MIME type $type is defined nowhere"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" | grep -v ': hint:' && fail "${entry##*/} is not a valid desktop entry"
  fi
done

# Each of our file name patterns must resolve to our type also beside the system's common types
# (a file manager sees them all): ours must be the only one of the highest weight.
system_types=/usr/share/mime/packages/freedesktop.org.xml
if command -v update-mime-database >/dev/null && [ -f "$system_types" ]; then
  mkdir -p "$work/mime/packages"
  cp "$system_types" "$prefix"/share/mime/packages/*.xml "$work/mime/packages/"
  update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database refused our MIME types"
  while read -r type pattern; do
    winners="$(awk -F: -v p="$pattern" '$3 == p { print $1 " " $2 }' "$work/mime/globs2" | sort -nr |
               awk 'NR == 1 { top = $1 } $1 == top { print $2 }')"
    [ "$winners" = "$type" ] || fail "$pattern resolves to $(echo $winners), not only to $type"
  done < <(awk -F'"' '/<mime-type / { type = $2 } /<glob / { print type, $2 }' "$prefix"/share/mime/packages/*.xml)
fi

if [ -x "$prefix/bin/dravex-export" ]; then
  info="$(dravex-export --plugin-info)" || fail "dravex-export --plugin-info failed"
  plugin="$(sed -n 's/^Plug-in: *//p' <<<"$info")"
  case "$plugin" in
    "$prefix"/lib/*/dravex.so) ;;
    *) fail "dravex-export loaded the plug-in \"$plugin\", not the installed one" ;;
  esac
  mkdir -p "$work/out"
  dravex-export "$work/scenes/car.gltf" "$work/out/car.pak" --batch --lod-prefix --lod 10,20,30 >"$work/export.txt" 2>&1 ||
    { cat "$work/export.txt"; fail "the installed dravex-export could not export the sample scene"; }
  kelvane2-cli verify "$work/out/car" >/dev/null || fail "the exported archive does not verify"
fi
exit "$failed"
CHECKS

run=(bash "$work/checks.sh" "$prefix" "$work" "$man_pages" "${programs[@]}")
hide=""
for folder in "${hidden[@]}"; do hide+="mount -t tmpfs hidden '$folder' && "; done
if unshare --mount --map-root-user true 2>/dev/null; then
  unshare --mount --map-root-user bash -c "$hide"'exec "$@"' hide "${run[@]}"
elif [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  unshare --mount bash -c "$hide"'exec "$@"' hide "${run[@]}"
else
  echo "install check: no private mount namespace here; the source and build folders stay visible"
  "${run[@]}"
fi
