#!/usr/bin/env bash
# Demo of the setup: builds a sample setup file with setupkit (a welcome
# picture, an MSI package made with wixl, the splitter installer's stand-in,
# a helper program, copied files, optional items), runs it under Wine on a
# virtual screen, presses through every window with xdotool, saves their
# screenshots and prints what it installed. Arguments go to demo.py
# (--docs: also copy the screenshots to docs/screenshots).
#
# Called by `./make.sh demo` with
#   SETUP_NATIVE_BUILD   the native build (holds tools/setupkit/setupkit)
#   SETUP_WIN64_BUILD    the x86_64 Windows build (holds bin/setup.exe)
#   SETUP_WIN32_BUILD    the i686 Windows build (not needed: 32-bit programs
#                        cannot run under this machine's Wine)
# The sample and the screenshots are left in ${SETUP_DEMO_OUT:-$SETUP_NATIVE_BUILD/demo}
# (`./make.sh demo` sets it to build/demo).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${SETUP_NATIVE_BUILD:?set SETUP_NATIVE_BUILD to the native build folder}"
: "${SETUP_WIN64_BUILD:?set SETUP_WIN64_BUILD to the x86_64 Windows build folder}"

kit="$SETUP_NATIVE_BUILD/tools/setupkit/setupkit"
[[ -x "$kit" ]] || kit=$(find "$SETUP_NATIVE_BUILD" -name setupkit -type f -perm -u+x -print -quit)
[[ -n "$kit" && -x "$kit" ]] || { echo "run-demo: no setupkit in $SETUP_NATIVE_BUILD" >&2; exit 1; }
[[ -f "$SETUP_WIN64_BUILD/bin/setup.exe" ]] || { echo "run-demo: no $SETUP_WIN64_BUILD/bin/setup.exe" >&2; exit 1; }

export SETUP_E2E_SETUPKIT="$kit"
export SETUP_E2E_SETUP_X64="$SETUP_WIN64_BUILD/bin/setup.exe"
export SETUP_E2E_SETUP_X86="${SETUP_WIN32_BUILD:-}/bin/setup.exe"
export SETUP_E2E_PROBE="$SETUP_WIN64_BUILD/bin/probe.exe"
export SETUP_DEMO_SPLITTER="$SETUP_WIN64_BUILD/bin/matroskasplitter.exe"
export SETUP_DEMO_OUT="${SETUP_DEMO_OUT:-$SETUP_NATIVE_BUILD/demo}"
export PYTHONDONTWRITEBYTECODE=1
exec python3 "$here/demo.py" "$@"
