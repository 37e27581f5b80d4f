#!/usr/bin/env bash
# Builds the Debian package build/default/velmar-toolchain_VERSION_ARCH.deb (cpack -G DEB in
# the default build), shows its control fields, and checks it: the package unpacked into a
# temporary folder passes the same checks as an installed tree (every program runs, the
# installed plug-in exports the sample scene, man pages and desktop files are there).
# Installs nothing into the system: `apt install ./build/default/velmar-toolchain_*.deb` does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
# Debian's layout: the plug-in goes to /usr/lib/<multiarch>/velmar.
cmake --preset default -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" >/dev/null
cmake --build --preset default -j "$(nproc)"
build="$root/build/default"
rm -f "$build"/velmar-toolchain_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/velmar-toolchain_*.deb)"
echo "== $deb"
dpkg-deb --show --showformat='Package: ${Package}\nVersion: ${Version}\nArchitecture: ${Architecture}\nDepends: ${Depends}\nInstalled-Size: ${Installed-Size} KiB\n' "$deb"

# The compressed members' libraries come in through dpkg-shlibdeps: make sure they did.
depends="$(dpkg-deb --show --showformat='${Depends}' "$deb")"
for library in zlib1g libdeflate0; do
  grep -qw "$library" <<<"$depends" || { echo "the package does not depend on $library" >&2; exit 1; }
done

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
mapfile -t programs <"$build/packaging/programs.txt"
bash packaging/tests/check-install.sh --tree "$unpacked/usr" "$root" "${programs[@]}"
echo "== the package's contents pass the install checks"
