#!/usr/bin/env bash
# Builds the release artefacts a second time, elsewhere, and compares them
# byte for byte with this tree's builds:
#   build/win-x86/bin/setup.exe        (the shipped 32-bit setup stub)
#   build/win-x64/bin/setup.exe        (the 64-bit setup stub)
#   build/win-x64/bin/setupkit.exe     (the builder for Windows)
#   build/native/tools/setupkit/setupkit
#   build/native/packages/setupkit_*_amd64.deb
# and a setup file made from the same manifest by each build's setupkit with
# its own stubs.
#
#   tests/reproducible/rebuild-and-compare.sh
#
# The second build differs in everything a release machine may differ in:
# a copy of the tree in another folder (another path and length), another
# user (nobody, when run as root), umask 027, the clock three days ahead
# (faketime) and SOURCE_DATE_EPOCH given (the commit's date, which the first
# build's cpack took from git itself). It uses the same presets and the same
# Windows libraries (scripts/build-windows-deps.sh). It fails, printing the
# first differing byte of each artefact that differs (and diffoscope's
# report when diffoscope is installed). Run after ./make.sh build and the
# Debian package step of ./make.sh test.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$repo"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

deb=$(find build/native/packages -maxdepth 1 -name 'setupkit_*_amd64.deb' -print -quit 2>/dev/null || true)
for f in build/win-x86/bin/setup.exe build/win-x64/bin/setup.exe build/win-x64/bin/setupkit.exe \
         build/native/tools/setupkit/setupkit "$deb"; do
  [[ -n $f && -f $f ]] || { echo "rebuild-and-compare: ${f:-the Debian package} is missing: build first" >&2; exit 1; }
done
command -v faketime >/dev/null || { echo "rebuild-and-compare: faketime not found (package faketime)" >&2; exit 1; }

epoch=$(git log -1 --format=%ct)
work=$(mktemp -d /tmp/qvx-rebuild.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The same Windows libraries, copied where the other user reads them.
mkdir -p "$work/deps"
cp -r "$(scripts/build-windows-deps.sh i686)" "$work/deps/i686"
cp -r "$(scripts/build-windows-deps.sh x86_64)" "$work/deps/x86_64"
deps86=$work/deps/i686 deps64=$work/deps/x86_64
tree="$work/another/folder/for/quorvix-setup"
mkdir -p "$tree"
# The tree as it stands (tracked and new files, nothing ignored, no build).
git ls-files -z --cached --others --exclude-standard \
  | tar --null --ignore-failed-read -T - -cf - 2>/dev/null \
  | (umask 027 && tar --no-same-permissions -xf - -C "$tree")

as_builder=()
if ((EUID == 0)); then
  chown -R nobody:nogroup "$work"
  as_builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
fi

# The second build, in the copy, under the other user, umask and clock.
cat >"$work/build.sh" <<EOF
set -euo pipefail
umask 027
export PATH=/usr/local/bin:/usr/bin:/bin HOME=$work SOURCE_DATE_EPOCH=$epoch CMAKE_BUILD_PARALLEL_LEVEL=$jobs
cd "$tree"
run() { "\$@" >>"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }; }
date
run cmake --preset win-x86 -DSETUP_WINDOWS_DEPS=$deps86
run cmake --build build/win-x86 --target setup
run cmake --preset win-x64 -DSETUP_WINDOWS_DEPS=$deps64
run cmake --build build/win-x64 --target setup setupkit
run cmake --preset native
run cmake --build build/native --target setupkit setup_stubs
cd build/native && run cpack -G DEB -B "$tree/build/native/packages"
EOF
chmod 755 "$work/build.sh"
echo "second build in $tree (${as_builder:+user nobody, }umask 027, clock +3 days)"
start=$SECONDS
"${as_builder[@]}" faketime -f +3d bash "$work/build.sh"
echo "second build: $((SECONDS - start)) s"

# A setup file from the same manifest by each builder, with its own stubs.
for side in first second; do
  if [[ $side == first ]]; then kit=build/native/tools/setupkit/setupkit; else kit=$tree/build/native/tools/setupkit/setupkit; fi
  "$kit" build tools/setupkit/examples/sample.toml -o "$work/sample-$side.exe" >/dev/null
done

differ=0
compare() { # $1 name, $2 first, $3 second
  local a b
  a=$(sha256sum <"$2" | cut -d' ' -f1)
  b=$(sha256sum <"$3" | cut -d' ' -f1)
  if [[ $a == "$b" ]]; then
    printf '  same     %-26s %s\n' "$1" "$a"
    return
  fi
  differ=1
  printf '  DIFFERS  %-26s %s / %s\n' "$1" "$a" "$b"
  printf '           %s\n' "$(cmp "$2" "$3" 2>&1 | head -n1)"
  if command -v diffoscope >/dev/null; then diffoscope --text - "$2" "$3" | head -n 60 || true; fi
}
echo "artefacts (SHA-256):"
compare setup-x86.exe build/win-x86/bin/setup.exe "$tree/build/win-x86/bin/setup.exe"
compare setup-x64.exe build/win-x64/bin/setup.exe "$tree/build/win-x64/bin/setup.exe"
compare setupkit.exe build/win-x64/bin/setupkit.exe "$tree/build/win-x64/bin/setupkit.exe"
compare setupkit build/native/tools/setupkit/setupkit "$tree/build/native/tools/setupkit/setupkit"
compare "$(basename "$deb")" "$deb" "$tree/build/native/packages/$(basename "$deb")"
compare "sample setup file" "$work/sample-first.exe" "$work/sample-second.exe"
if ((differ)); then
  echo "rebuild-and-compare: the second build differs (see above)" >&2
  exit 1
fi
echo "rebuild-and-compare: every artefact is the same"
