#!/usr/bin/env bash
# Demo of the setup: builds a sample setup file with setupkit (a welcome
# picture, an MSI package made with wixl, the splitter installer's stand-in,
# a helper program, copied files, optional items), runs it under Wine on a
# virtual screen, presses through every window with xdotool, saves their
# screenshots and prints what it installed. Arguments go to demo.py
# (--docs: also copy the screenshots to docs/screenshots), except
# --arch x64|x86: the build to run, x64 (default) or x86, the shipped i686
# build under the emulated 32-bit Wine (scripts/install-wine32.sh).
#
# Called by `./make.sh demo` with
#   SETUP_NATIVE_BUILD   the native build (holds tools/setupkit/setupkit)
#   SETUP_WIN64_BUILD    the x86_64 Windows build (holds bin/setup.exe)
#   SETUP_WIN32_BUILD    the i686 Windows build (for --arch x86)
#   SETUP_E2E_WINE32     (optional) the 32-bit Wine wrapper's folder
# The sample and the screenshots are left in ${SETUP_DEMO_OUT:-$SETUP_NATIVE_BUILD/demo}
# (`./make.sh demo` sets it to build/demo).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${SETUP_NATIVE_BUILD:?set SETUP_NATIVE_BUILD to the native build folder}"
: "${SETUP_WIN64_BUILD:?set SETUP_WIN64_BUILD to the x86_64 Windows build folder}"

arch=${SETUP_E2E_ARCH:-x64}
passed=()
while (($#)); do
  case "$1" in
    --arch) arch=${2:-}; shift 2 || { echo "run-demo: --arch needs x64 or x86" >&2; exit 2; } ;;
    --arch=*) arch=${1#--arch=}; shift ;;
    *) passed+=("$1"); shift ;;
  esac
done
case "$arch" in
  x64) build=$SETUP_WIN64_BUILD ;;
  x86) build=${SETUP_WIN32_BUILD:?set SETUP_WIN32_BUILD to the i686 Windows build folder} ;;
  *) echo "run-demo: --arch must be x64 or x86, not '$arch'" >&2; exit 2 ;;
esac

kit="$SETUP_NATIVE_BUILD/tools/setupkit/setupkit"
[[ -x "$kit" ]] || kit=$(find "$SETUP_NATIVE_BUILD" -name setupkit -type f -perm -u+x -print -quit)
[[ -n "$kit" && -x "$kit" ]] || { echo "run-demo: no setupkit in $SETUP_NATIVE_BUILD" >&2; exit 1; }
[[ -f "$build/bin/setup.exe" ]] || { echo "run-demo: no $build/bin/setup.exe" >&2; exit 1; }

export SETUP_E2E_ARCH="$arch"
export SETUP_E2E_SETUPKIT="$kit"
export SETUP_E2E_SETUP_X64="$SETUP_WIN64_BUILD/bin/setup.exe"
export SETUP_E2E_SETUP_X86="${SETUP_WIN32_BUILD:-}/bin/setup.exe"
export SETUP_E2E_PROBE="$build/bin/probe.exe"
export SETUP_DEMO_SPLITTER="$build/bin/matroskasplitter.exe"
export SETUP_DEMO_OUT="${SETUP_DEMO_OUT:-$SETUP_NATIVE_BUILD/demo}"
export PYTHONDONTWRITEBYTECODE=1
# The demo and the shared Wine modules are packages under tools/ (demo, wine).
export PYTHONPATH="$(dirname "$here")${PYTHONPATH:+:$PYTHONPATH}"
exec python3 -m demo.demo ${passed[@]+"${passed[@]}"}
