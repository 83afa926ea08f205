#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what a command
# needs, builds through the CMake presets (CMakePresets.json) and runs the
# tests, the fuzzer, the demo or the benchmarks.
#
#   ./make.sh test           everything: builds, unit and end-to-end tests,
#                            the setupkit Debian package, a second build
#                            elsewhere compared byte for byte, sanitizer run
#                            of the unit tests, 25 s of fuzzing per fuzz target
#   ./make.sh demo [--docs] [--arch x86]
#                            builds what the demo needs, then runs it (--docs:
#                            its screenshots also go to docs/screenshots;
#                            --arch x86: the shipped i686 build under the
#                            emulated 32-bit Wine)
#   ./make.sh build          the three builds only (Windows i686, x86_64, native)
#   ./make.sh fuzz [SECONDS [TARGET...]]
#                            the fuzz targets (default all), each for SECONDS
#                            (default 600)
#   ./make.sh bench          the benchmarks
#
# Build folders are those of the presets, under build/. The Debian packages
# come from scripts/install-packages.sh, the Windows libraries from a cache
# outside the clone (scripts/build-windows-deps.sh), and so does the emulated
# 32-bit Wine that runs the i686 build (scripts/install-wine32.sh).
# Steps run through run_step, which shellcheck does not follow (SC2317).
# shellcheck disable=SC2317
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$repo"
logs="$repo/build/logs"
# Build jobs: the machine's two cores by default; CMAKE_BUILD_PARALLEL_LEVEL
# in the environment sets another number (the presets fix none, and
# scripts/build-windows-deps.sh reads it too).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
fuzz_seconds_in_test=25  # per fuzz target

# --- steps and the summary ---------------------------------------------------

step_lines=()
failed=0

# Runs one step (a function and its arguments) with errexit in a subshell and
# records its result and time; a failed step does not stop the later ones.
run_step() {
  local name=$1 start=$SECONDS rc; shift
  printf '\n==> %s\n' "$name"
  set +e
  ( set -e; "$@" )
  rc=$?
  set -e
  local result=ok
  ((rc == 0)) || { result="FAILED ($rc)"; failed=1; }
  step_lines+=("$(printf '  %-34s %5s s  %s' "$name" $((SECONDS - start)) "$result")")
}

summary() {
  printf '\n==> Summary (%s s in all)\n' "$SECONDS"
  printf '%s\n' "${step_lines[@]}"
  return $failed
}

# Runs a command with its output in a log file; shows the end of it on failure.
logged() { # $1 log name, rest: command
  local log="$logs/$1.log"; shift
  mkdir -p "$logs"
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; printf '(full output: %s)\n' "$log"; return 1; }
}

# Configures one preset (with extra configure arguments) and builds it.
preset_build() { # $1 preset, rest: configure arguments
  local preset=$1; shift
  logged "configure-$preset" cmake --preset "$preset" "$@"
  logged "build-$preset" cmake --build --preset "$preset"
}

# The native tree configured, and only setupkit built in it.
setupkit_build() {
  logged configure-native cmake --preset native
  logged build-setupkit cmake --build --preset setupkit
}

# --- builds ----------------------------------------------------------------------

build_windows() { # $1 arch (i686, x86_64), $2 preset
  local prefix
  prefix=$(scripts/build-windows-deps.sh "$1")
  preset_build "$2" -DSETUP_WINDOWS_DEPS="$prefix"
  ls -l "build/$2/bin/setup.exe"
}

windows_x86() { run_step "Windows build i686 (win-x86)" build_windows i686 win-x86; }
windows_x64() { run_step "Windows build x86_64 (win-x64)" build_windows x86_64 win-x64; }
native_build() { run_step "Native build" preset_build native; }

# --- tests -----------------------------------------------------------------------

asan_tests() {
  preset_build asan
  ctest --preset asan
}

# The Debian package of setupkit, made by CPack from the native build and
# checked without installing it: unpacked into a throwaway root
# (dpkg-deb -x), the CMake example project built with the builder from there
# only (no build folder on any path), verified and rebuilt as a no-op. The
# machine's own packages are left as they were. (The install into a scratch
# prefix and the example's rebuild rules are the CTest test
# setupkit_cmake_package.)
setupkit_deb_check() { # $1: the build folder (default build/native)
  local build=${1:-$repo/build/native}
  local packages="$build/packages" work="$repo/build/deb-check" deb root
  rm -rf "$packages" "$work"
  (cd "$build" && logged cpack-deb cpack -G DEB -B "$packages")
  deb=$(find "$packages" -maxdepth 1 -name 'setupkit_*_amd64.deb' -print -quit)
  [[ -n $deb ]] || { echo "no setupkit_*_amd64.deb in $packages"; return 1; }
  dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -E 'bin/setupkit$|lib/setupkit/setup-x(86|64)\.exe$|man1/setupkit\.1|diagnostics\.md$|setupkitConfig\.cmake$'
  [[ $(dpkg-deb -f "$deb" Package) == setupkit ]]
  root="$work/root"
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  "$root/usr/bin/setupkit" --version
  cp -r tools/setupkit/examples/cmake "$work/src"
  env -u CMAKE_PREFIX_PATH PATH=/usr/bin:/bin \
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
  grep -q "$root/usr/bin/setupkit build" "$work/build/build.ninja"
  cmake --build "$work/build"
  "$root/usr/bin/setupkit" verify "$work/build/Quorvix-Setup.exe"
  cmake --build "$work/build" | grep -q 'no work to do'
  rm -rf "$work"
}

# The fuzz build: the libjpeg-turbo source the Windows libraries were built
# from is compiled instrumented for the picture fuzzer (without it, the
# system's libjpeg serves).
fuzz_build() {
  local jpeg
  jpeg=$(find "${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}" -mindepth 3 -maxdepth 3 -type d \
    -path '*/src/libjpeg-turbo-*' -print -quit 2>/dev/null || true)
  preset_build fuzz -DSETUP_FUZZ_JPEG_SOURCE="$jpeg"
}

fuzz_steps() { # $1 seconds per target, then optionally the targets
  local seconds=$1; shift
  run_step "Fuzz build (clang)" fuzz_build
  run_step "Fuzzing (${seconds} s per target)" tests/fuzz/run-fuzz.sh build/fuzz "$seconds" "$@"
}

# --- commands --------------------------------------------------------------------

install_for() { run_step "Packages" scripts/install-packages.sh "$1"; }
wine32_step() { run_step "32-bit Wine (emulated)" scripts/install-wine32.sh; }
wine_env() {
  export SETUP_NATIVE_BUILD="$repo/build/native" SETUP_WIN64_BUILD="$repo/build/win-x64" \
    SETUP_WIN32_BUILD="$repo/build/win-x86"
}

# The commands live in a function so that bash has read the whole file before
# anything runs (the file may change while a long run is under way).
main() {
  local cmd=${1:-test}
  (($# == 0)) || shift
  case "$cmd" in
    test)
      install_for test; wine32_step
      windows_x86; windows_x64; native_build
      run_step "Tests, native (unit and e2e)" ctest --preset native
      run_step "setupkit Debian package" setupkit_deb_check
      run_step "Reproducible build" tests/reproducible/rebuild-and-compare.sh
      run_step "Tests, AddressSanitizer (unit)" asan_tests
      fuzz_steps "$fuzz_seconds_in_test"
      ;;
    build)
      install_for build
      windows_x86; windows_x64; native_build
      ;;
    demo)
      # The i686 build and its emulated Wine only when the demo runs them.
      local arg x86=0
      for arg in "$@"; do [[ $arg != "--arch=x86" && $arg != x86 ]] || x86=1; done
      install_for demo
      if ((x86)); then wine32_step; windows_x86; fi
      windows_x64
      run_step "Native build (setupkit)" setupkit_build
      wine_env
      export SETUP_DEMO_OUT=${SETUP_DEMO_OUT:-$repo/build/demo}
      run_step "Demo" bash tools/demo/run-demo.sh "$@"
      ;;
    fuzz)
      local seconds=${1:-600}
      [[ $seconds =~ ^[0-9]+$ ]] || { echo "make.sh: fuzz: SECONDS must be a number" >&2; exit 1; }
      (($# == 0)) || shift
      install_for fuzz
      fuzz_steps "$seconds" "$@"
      ;;
    bench)
      install_for bench
      windows_x64; native_build
      wine_env
      run_step "Benchmarks" bash tools/bench/run-bench.sh
      ;;
    -h|--help|help)
      sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
      return
      ;;
    *)
      echo "make.sh: unknown command '$cmd' (test, demo, build, fuzz [SECONDS], bench)" >&2
      exit 1
      ;;
  esac
  summary
}

main "$@"
exit
