#!/usr/bin/env bash
# Makes 32-bit Windows programs (the shipped i686 setup.exe) runnable on an
# x86_64 Debian 12 machine whose kernel executes no 32-bit code: Debian's
# 32-bit Wine (wine32:i386) run under qemu-i386 user-mode emulation.
#
#   scripts/install-wine32.sh
#
# Installs once, as root (or through sudo):
#   - the i386 architecture in dpkg and the package wine32:i386 (without
#     recommends); Wine's 64-bit server serves its prefixes;
#   - qemu-user from <codename>-backports (Debian 12's own 7.2 ignores
#     MAP_FIXED_NOREPLACE and needs about a minute per Wine process), unpacked
#     into a cache outside the clone; the suite is not added to the system:
#     a private sources list and private package lists are used;
#   - the wrapper folder in that cache (wrapper/lib/wine):
#       wine-i386    a copy of the i386 Wine loader
#       wine         runs qemu-i386 -0 <folder>/wine <folder>/wine-i386 "$@";
#                    Wine starts every new process through the loader path it
#                    was started as, so each goes through the emulator again
#       wineserver   the 64-bit wineserver
#     with the library and data folders linked beside it where the loader
#     looks for them relative to its own place.
#
# The wrapper folder is the only thing printed on standard output (use its
# `wine` with WINEARCH=win32 and a prefix of its own); progress goes to
# standard error. A second run finds everything in place and does nothing.
# The cache is ${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}/wine32.
set -euo pipefail

log() { printf '[wine32] %s\n' "$*" >&2; }
die() { printf '[wine32] error: %s\n' "$*" >&2; exit 1; }

cache=${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}/wine32
loader32=/usr/lib/wine/wine
server64=/usr/lib/wine/wineserver64
libdir32=/usr/lib/i386-linux-gnu

installed() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]; }

# The version of an installed package, for the folder's stamp.
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

as_root=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || die "not root and no sudo"
  as_root=(sudo)
fi
# Wait for another apt or dpkg run instead of failing on its lock.
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq)

# --- the wrapper, ready? ---------------------------------------------------------

wrapper_stamp_text() {
  printf 'wine32 %s wine64 %s qemu %s\n' "$(version_of wine32:i386)" "$(version_of wine64)" \
    "$(cat "$cache/qemu/.version" 2>/dev/null)"
}

ready_folder() { # prints the wrapper folder when it is complete and current
  local folder="$cache/wrapper/lib/wine"
  [[ -f "$folder/.stamp" && -x "$folder/wine" && -x "$cache/qemu/qemu-i386" ]] || return 1
  dpkg --print-foreign-architectures | grep -qx i386 || return 1
  installed wine32:i386 || return 1
  [[ "$(cat "$folder/.stamp")" == "$(wrapper_stamp_text)" ]] || return 1
  printf '%s\n' "$folder"
}

if ready_folder; then
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if ready_folder; then
  exit 0
fi

# --- wine32:i386 -----------------------------------------------------------------

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  "${as_root[@]}" dpkg --add-architecture i386
  "${apt_get[@]}" update >&2
fi
if ! installed wine32:i386; then
  log "installing wine32:i386"
  # The 32-bit libraries must match the 64-bit ones of the same source
  # packages, so apt may move some amd64 libraries to the archive's versions.
  if ! "${apt_get[@]}" install --no-install-recommends "wine32:i386" </dev/null >&2; then
    "${apt_get[@]}" update >&2
    "${apt_get[@]}" install --no-install-recommends "wine32:i386" </dev/null >&2
  fi
fi
[[ -x $loader32 ]] || die "no i386 Wine loader at $loader32 after installing wine32:i386"
[[ -x $server64 ]] || die "no 64-bit wineserver at $server64 (package wine64)"

# --- qemu-user from backports --------------------------------------------------

# The archive the system already uses, and its keyring.
archive_uri() {
  local uri=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    uri=$(awk '/^URIs:/ && $2 ~ /debian\/?$/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z $uri && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /debian\/?$/) { print $i; exit } }' \
      /etc/apt/sources.list)
  fi
  printf '%s' "${uri:-http://deb.debian.org/debian}"
}

install_qemu() {
  local codename work deb version
  codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || die "cannot tell the Debian release's code name"
  work="$cache/apt"
  rm -rf "$work"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/deb"
  printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s-backports main\n' \
    "$(archive_uri)" "$codename" >"$work/sources.list"
  # Private sources, lists and caches: the system's apt state is not touched.
  local private=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=/nonexistent"
                 -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "APT::Sandbox::User=root")
  log "fetching qemu-user from $codename-backports"
  apt-get "${private[@]}" -qq update >&2
  version=$(apt-cache "${private[@]}" show qemu-user 2>/dev/null | sed -n 's/^Version: //p' | head -n1)
  [[ -n $version ]] || die "no qemu-user in $codename-backports"
  (cd "$work/deb" && apt-get "${private[@]}" -qq download "qemu-user=$version" >&2)
  deb=$(find "$work/deb" -name 'qemu-user_*.deb' -print -quit)
  [[ -n $deb ]] || die "qemu-user was not downloaded"
  dpkg -x "$deb" "$work/root"
  [[ -x "$work/root/usr/bin/qemu-i386" ]] || die "no qemu-i386 in $deb"
  # Only the i386 emulator is kept (the package holds some 30 of them).
  rm -rf "$cache/qemu"
  mkdir -p "$cache/qemu"
  cp "$work/root/usr/bin/qemu-i386" "$cache/qemu/"
  printf '%s\n' "$version" >"$cache/qemu/.version"
  rm -rf "$work"
  log "qemu-i386 $version in $cache/qemu"
}

if [[ ! -x "$cache/qemu/qemu-i386" || ! -f "$cache/qemu/.version" ]]; then
  install_qemu
fi
# The emulator must honour MAP_FIXED_NOREPLACE: 7.x does not (version 8 or later).
qemu_major=$(sed -E 's/^([0-9]+:)?([0-9]+).*/\2/' "$cache/qemu/.version")
((qemu_major >= 8)) || die "qemu-user $(cat "$cache/qemu/.version") is too old for Wine (need 8 or later)"

# --- the wrapper folder ----------------------------------------------------------

# The loader finds ntdll.so at <its folder>/../i386-linux-gnu/wine and Wine's
# data at <its folder>/../../share/wine, as from /usr/lib/wine.
top="$cache/wrapper"
folder="$top/lib/wine"
rm -rf "$top"
mkdir -p "$folder"
ln -s "$libdir32" "$top/lib/i386-linux-gnu"
ln -s /usr/share "$top/share"
cp "$loader32" "$folder/wine-i386"
ln -s "$server64" "$folder/wineserver"
cat >"$folder/wine" <<EOF
#!/bin/sh
# 32-bit Wine under qemu-i386 user-mode emulation (made by scripts/install-wine32.sh).
exec "$cache/qemu/qemu-i386" -0 "$folder/wine" "$folder/wine-i386" "\$@"
EOF
chmod +x "$folder/wine"
wrapper_stamp_text >"$folder/.stamp"
log "wrapper: $folder"
printf '%s\n' "$folder"
