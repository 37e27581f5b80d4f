# Sourced by the scripts that time or race kelvane2-cli. Sets `cli`: $KELVANE2_CLI when given,
# else the default build's program, built first when it is not there yet. Needs `root`.
if [ -n "${KELVANE2_CLI:-}" ]; then
  cli="$KELVANE2_CLI"
else
  cli="$root/build/default/archive_manager/kelvane2-cli"
  if [ ! -x "$cli" ]; then
    cmake --preset default -S "$root" >/dev/null
    cmake --build --preset default --target kelvane2-cli -j "$(nproc)" >/dev/null
  fi
fi
[ -x "$cli" ] || { echo "not an executable: $cli" >&2; exit 1; }
