#!/usr/bin/env bash
# Installs the Debian packages one make.sh command needs, and only those;
# packages already installed are left alone, and nothing is asked for when
# all are there.
#
#   scripts/install-packages.sh build|demo|test|fuzz|bench
#
# Runs apt-get as root, or through sudo.
set -euo pipefail

# The three builds: both Windows cross-compilers and the native tools.
build=(
  cmake ninja-build g++ make python3
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  libbz2-dev libdivsufsort-dev libjpeg-dev libgtest-dev googletest libtomlplusplus-dev libcli11-dev
)
# The setup run under Wine on a virtual screen, with a sample made by wixl
# and ImageMagick (the demo and the end-to-end tests).
wine=(wine64 xvfb xdotool wixl imagemagick fonts-dejavu-core)
# The fuzz targets (clang's libFuzzer and sanitizers).
fuzz=(clang libclang-rt-14-dev libfuzzer-14-dev)
# The setupkit Debian package, the signing tests and the second build that
# checks the release artefacts are reproducible (under a shifted clock).
package=(dpkg-dev xz-utils osslsigncode faketime)
# The benchmark's peers.
bench=(nsis lbzip2 7zip)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  demo) wanted=("${build[@]}" "${wine[@]}") ;;
  fuzz) wanted=("${build[@]}" "${fuzz[@]}") ;;
  bench) wanted=("${build[@]}" "${wine[@]}" "${bench[@]}") ;;
  test) wanted=("${build[@]}" "${wine[@]}" "${fuzz[@]}" "${package[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 build|demo|test|fuzz|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  echo "all packages present"
  exit 0
fi
echo "installing: ${missing[*]}"
sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "not root and no sudo: install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
