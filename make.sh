#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine: installs what the project
# needs, builds the two Windows setup.exe and the native tools, and runs the
# tests, the fuzzer, the demo or the benchmarks.
#
#   ./make.sh test           everything: builds, unit and end-to-end tests,
#                            sanitizer run of the unit tests, 25 s of fuzzing
#                            per fuzz target
#   ./make.sh demo [--docs] [--arch x86]
#                            builds as needed, then runs the demo (--docs: its
#                            screenshots also go to docs/screenshots; --arch x86:
#                            the shipped i686 build under the emulated 32-bit Wine)
#   ./make.sh build          the three builds only (Windows i686, x86_64, native)
#   ./make.sh fuzz [SECONDS [TARGET...]]
#                            the fuzz targets (default all), each for SECONDS
#                            (default 600)
#   ./make.sh bench          the benchmarks
#
# Build folders live under ${SETUP_BUILD_ROOT:-<repo>/build}; the Windows
# libraries are cached outside the clone (see scripts/build-windows-deps.sh),
# and so is the emulated 32-bit Wine that runs the i686 build
# (scripts/install-wine32.sh).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_root=${SETUP_BUILD_ROOT:-$repo/build}
native="$build_root/native"
win64="$build_root/win-x64"
win32="$build_root/win-x86"
asan="$build_root/asan"
fuzz="$build_root/fuzz"
logs="$build_root/logs"
jobs=2
fuzz_seconds_in_test=25  # per fuzz target

packages=(
  cmake ninja-build g++ make
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  libbz2-dev libdivsufsort-dev libjpeg-dev libgtest-dev googletest libtomlplusplus-dev libcli11-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  dpkg-dev xz-utils
  wine64 xvfb xdotool wixl osslsigncode python3 imagemagick fonts-dejavu-core nsis lbzip2 7zip
)

say() { printf '\n==> %s\n' "$*"; }
die() { printf 'make.sh: %s\n' "$*" >&2; exit 1; }

# --- steps and the summary ---------------------------------------------------

step_names=()
step_results=()
step_seconds=()
# Steps run in subshells, so test counts travel through a file.
counts_file="$logs/test-counts"

# Runs one step (a function and its arguments) with errexit in a subshell and
# records its result and time; a failed step does not stop the later ones.
run_step() {
  local name=$1; shift
  local start=$SECONDS rc
  say "$name"
  set +e
  ( set -e; "$@" )
  rc=$?
  set -e
  step_names+=("$name")
  step_seconds+=($((SECONDS - start)))
  if ((rc == 0)); then step_results+=(ok); else step_results+=("FAILED ($rc)"); fi
  return 0
}

# Marks a step as skipped, with the reason, so the summary shows it.
skip_step() {
  say "$1: skipped ($2)"
  step_names+=("$1"); step_results+=("skipped: $2"); step_seconds+=(0)
}

summary() {
  local i failed=0
  printf '\n==> Summary (%s s in all)\n' "$SECONDS"
  for i in "${!step_names[@]}"; do
    printf '  %-34s %5s s  %s\n' "${step_names[$i]}" "${step_seconds[$i]}" "${step_results[$i]}"
    [[ ${step_results[$i]} == FAILED* ]] && failed=1
  done
  if [[ -s "$counts_file" ]]; then
    local passed=0 failed_tests=0 p f
    while read -r p f; do
      passed=$((passed + p)); failed_tests=$((failed_tests + f))
    done <"$counts_file"
    printf 'tests: %d passed, %d failed\n' "$passed" "$failed_tests"
  fi
  return $failed
}

# Runs a command with its output in a log file; shows the end of it on failure.
logged() { # $1 log name, rest: command
  local log="$logs/$1.log"; shift
  mkdir -p "$logs"
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    printf '(full output: %s)\n' "$log"
    return 1
  fi
}

# --- packages ------------------------------------------------------------------

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]]; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]} == 0)); then
    echo "all packages present"
    return 0
  fi
  echo "installing: ${missing[*]}"
  local sudo=()
  if ((EUID != 0)); then
    command -v sudo >/dev/null || die "not root and no sudo: install ${missing[*]}"
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
}

# The 32-bit Wine under qemu-i386 for the i686 runs, installed once; the
# native build's CMake finds its wrapper in the same cache.
install_wine32() {
  "$repo/scripts/install-wine32.sh"
}

# --- builds ----------------------------------------------------------------------

have_setup_sources() { [[ -f "$repo/src/setup/win32/main.cpp" ]]; }

build_windows() { # $1 arch, $2 build folder
  local arch=$1 dir=$2 prefix
  prefix=$("$repo/scripts/build-windows-deps.sh" "$arch")
  logged "configure-win-$arch" cmake -S "$repo" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DSETUP_WINDOWS_DEPS="$prefix"
  logged "build-win-$arch" cmake --build "$dir" -j "$jobs"
  [[ -f "$dir/bin/setup.exe" ]] || { echo "no $dir/bin/setup.exe after the build"; return 1; }
  ls -l "$dir/bin/setup.exe"
}

build_native() {
  logged configure-native cmake -S "$repo" -B "$native" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSETUP_WINDOWS_X64_DIR="$win64" \
    -DSETUP_WINDOWS_X86_DIR="$win32"
  logged build-native cmake --build "$native" -j "$jobs"
  local kit
  kit=$(find "$native" -name setupkit -type f -perm -u+x -print -quit)
  if [[ -n "$kit" ]]; then
    echo "builder: $kit"
    ls -l "$(dirname "$kit")"/setup-x*.exe 2>/dev/null || echo "(no setup-x86.exe / setup-x64.exe beside it)"
  fi
}

all_builds() {
  if have_setup_sources; then
    run_step "Windows build i686 (win-x86)" build_windows i686 "$win32"
    run_step "Windows build x86_64 (win-x64)" build_windows x86_64 "$win64"
  else
    skip_step "Windows builds" "src/setup/win32/main.cpp does not exist yet"
  fi
  run_step "Native build" build_native
}

# --- tests -----------------------------------------------------------------------

# Runs ctest in a build folder and adds its counts to the totals.
ctest_counted() { # $1 build folder, $2 log name, rest: ctest arguments
  local dir=$1 name=$2; shift 2
  mkdir -p "$logs"
  local rc=0
  ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$logs/$name.log" || rc=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$name.log" | tail -n1 || true)
  if [[ -n "$line" ]]; then
    local failed total
    failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    printf '%d %d\n' $((total - failed)) "$failed" >>"$counts_file"
  fi
  return "$rc"
}

native_tests() {
  ctest_counted "$native" ctest-native -j "$jobs" --timeout 600
}

asan_tests() {
  logged configure-asan cmake -S "$repo" -B "$asan" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DSETUP_SANITIZE=ON \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
  logged build-asan cmake --build "$asan" -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  ctest_counted "$asan" ctest-asan -j "$jobs" -LE e2e --timeout 600
}

# --- setupkit as a Debian package --------------------------------------------------

# The Debian package of setupkit, made by CPack from the native build,
# installed with dpkg -i; the CMake example project built with the installed
# builder only (no build folder on any path), rebuilt as a no-op, and the
# package removed again. (The install into a scratch prefix and the
# example's rebuild rules are the CTest test setupkit_cmake_package.)
setupkit_deb_check() {
  local packages="$native/packages" work="$build_root/deb-check" deb
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  if dpkg-query -W -f='${Status}' setupkit 2>/dev/null | grep -q 'install ok installed'; then
    echo "a setupkit package is already installed; not touching it"
    return 1
  fi
  rm -rf "$packages" "$work"
  (cd "$native" && logged cpack-deb cpack -G DEB -B "$packages")
  deb=$(find "$packages" -maxdepth 1 -name 'setupkit_*_amd64.deb' -print -quit)
  [[ -n $deb ]] || { echo "no setupkit_*_amd64.deb in $packages"; return 1; }
  dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -E 'bin/setupkit$|lib/setupkit/setup-x(86|64)\.exe$|man1/setupkit\.1|diagnostics\.md$|setupkitConfig\.cmake$'
  # dpkg refuses while another package tool holds its lock: wait for it.
  local tries
  for tries in {1..60}; do
    "${sudo[@]}" dpkg -i "$deb" 2>"$logs/dpkg-install.err" && break
    grep -qi lock "$logs/dpkg-install.err" && ((tries < 60)) || { cat "$logs/dpkg-install.err"; return 1; }
    sleep 10
  done
  local rc=0
  set +e  # the package is removed again whatever happens in between
  (
    set -e
    mkdir -p "$work"
    cp -r "$repo/tools/setupkit/examples/cmake" "$work/src"
    env -u CMAKE_PREFIX_PATH PATH=/usr/bin:/bin cmake -S "$work/src" -B "$work/build" -G Ninja >/dev/null
    grep -q '/usr/bin/setupkit build' "$work/build/build.ninja"
    cmake --build "$work/build"
    /usr/bin/setupkit verify "$work/build/Quorvix-Setup.exe"
    cmake --build "$work/build" | grep -q 'no work to do'
  )
  rc=$?
  set -e
  for tries in {1..60}; do
    "${sudo[@]}" dpkg -r setupkit 2>"$logs/dpkg-remove.err" && break
    grep -qi lock "$logs/dpkg-remove.err" && ((tries < 60)) || { cat "$logs/dpkg-remove.err"; return 1; }
    sleep 10
  done
  rm -rf "$work"
  return "$rc"
}

# --- fuzzing ---------------------------------------------------------------------

# The fuzz targets, each with the program that writes its seed corpus
# (tests/fuzz). Adding a target is one line here.
fuzz_targets=(
  "package_reader_fuzzer package_seed_writer"
  "jpeg_picture_fuzzer picture_seed_writer"
  "bzip2_parallel_fuzzer bzip2_seed_writer"
  "manifest_fuzzer manifest_seed_writer"
  "resource_fuzzer resource_seed_writer"
  "bzip2_decoder_fuzzer -"   # makes its own streams from each input: no seeds
  "bzip2_encoder_fuzzer -"   # encodes each input and decodes it with libbz2: no seeds
)

have_fuzz_sources() { [[ -f "$repo/tests/fuzz/CMakeLists.txt" ]]; }

# The libjpeg-turbo source the Windows libraries were built from: the picture
# fuzzer compiles it instrumented (without it, the system's libjpeg serves).
jpeg_source_for_fuzzing() {
  find "${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}" -mindepth 3 -maxdepth 3 -type d \
    -path '*/src/libjpeg-turbo-*' -print -quit 2>/dev/null || true
}

build_fuzz() {
  logged configure-fuzz cmake -S "$repo" -B "$fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETUP_FUZZ=ON \
    -DSETUP_FUZZ_JPEG_SOURCE="$(jpeg_source_for_fuzzing)" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  # Only the fuzzers and their seed writers: the rest is built and tested elsewhere.
  local targets=() entry part
  for entry in "${fuzz_targets[@]}"; do
    for part in $entry; do
      [[ $part == - ]] || targets+=("$part")
    done
  done
  logged build-fuzz cmake --build "$fuzz" -j "$jobs" --target "${targets[@]}"
}

fuzz_program() { find "$fuzz" -name "$1" -type f -perm -u+x -print -quit 2>/dev/null; }

run_fuzzer() { # $1 fuzzer, $2 seed writer ("-": none), $3 seconds
  local name=$1 writer="" bin corpus="$fuzz/corpus/$1" artifacts="$fuzz/artifacts/$1/"
  bin=$(fuzz_program "$name")
  [[ $2 == - ]] || writer=$(fuzz_program "$2")
  [[ -x $bin && ( $2 == - || -x $writer ) ]] || { echo "no $name or $2 after the build"; return 1; }
  mkdir -p "$artifacts" "$logs" "$corpus"
  [[ -z $writer ]] || "$writer" "$corpus"
  echo "corpus: $(find "$corpus" -type f | wc -l) files"
  # The full log keeps every line; the screen skips the per-input progress.
  local rc
  set +e
  # A small quarantine keeps the sanitizer's own memory within the RSS limit:
  # the picture fuzzer holds up to 144 MiB live by design, and freed blocks
  # in the default 256 MiB quarantine pushed it over 512 MiB.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64 \
  "$bin" -max_total_time="$3" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" 2>&1 | tee "$logs/fuzz-$name.log" | grep -Ev '^#[0-9]+\s+(NEW|REDUCE)'
  rc=${PIPESTATUS[0]}
  set -e
  if ((rc != 0)); then
    echo "$name ended with status $rc; failing inputs in $artifacts"
    return 1
  fi
}

fuzz_all() { # $1 seconds per target, then optionally the targets to run (default: all)
  local seconds=$1 entry name; shift
  if ! have_fuzz_sources; then
    skip_step "Fuzzing" "tests/fuzz has no targets yet"
    return
  fi
  run_step "Fuzz build (clang)" build_fuzz
  [[ ${step_results[-1]} == ok ]] || return 0
  for entry in "${fuzz_targets[@]}"; do
    read -r name _ <<<"$entry"
    if (($# > 0)) && [[ " $* " != *" $name "* ]]; then continue; fi
    # shellcheck disable=SC2086
    run_step "Fuzzing ${name%_fuzzer} (${seconds} s)" run_fuzzer $entry "$seconds"
  done
}

# --- commands --------------------------------------------------------------------

demo_env() {
  export SETUP_NATIVE_BUILD="$native" SETUP_WIN64_BUILD="$win64" SETUP_WIN32_BUILD="$win32"
}

fallback_demo() {
  local kit sample="$repo/tools/setupkit/examples/sample.toml" out="$build_root/demo"
  kit=$(find "$native" -name setupkit -type f -perm -u+x -print -quit)
  [[ -n "$kit" ]] || { echo "no setupkit in $native"; return 1; }
  [[ -f "$sample" ]] || { echo "no $sample"; return 1; }
  mkdir -p "$out"
  "$kit" build "$sample" -o "$out/sample-setup.exe"
  "$kit" inspect "$out/sample-setup.exe"
}

# The commands live in a function so that bash has read the whole file before
# anything runs (the file may change while a long run is under way).
main() {
  local cmd=${1:-test}
  rm -f "$counts_file"
  [[ $# -gt 0 ]] && shift
  case "$cmd" in
    test)
      run_step "Packages" install_packages
      run_step "32-bit Wine (emulated)" install_wine32
      all_builds
      if [[ -f "$native/CTestTestfile.cmake" ]]; then
        run_step "Tests, native (unit and e2e)" native_tests
      else
        skip_step "Tests, native" "the native build did not configure"
      fi
      run_step "setupkit Debian package" setupkit_deb_check
      run_step "Tests, AddressSanitizer (unit)" asan_tests
      fuzz_all "$fuzz_seconds_in_test"
      summary
      ;;
    build)
      run_step "Packages" install_packages
      run_step "32-bit Wine (emulated)" install_wine32
      all_builds
      summary
      ;;
    demo)
      run_step "Packages" install_packages
      run_step "32-bit Wine (emulated)" install_wine32
      all_builds
      demo_env
      export SETUP_DEMO_OUT=${SETUP_DEMO_OUT:-$build_root/demo}
      if [[ -f "$repo/tools/demo/run-demo.sh" ]]; then
        run_step "Demo" bash "$repo/tools/demo/run-demo.sh" "$@"
      else
        run_step "Demo (sample package)" fallback_demo
      fi
      summary
      ;;
    fuzz)
      local seconds=${1:-600}
      [[ $seconds =~ ^[0-9]+$ ]] || die "fuzz: SECONDS must be a number"
      (($# > 0)) && shift
      run_step "Packages" install_packages
      run_step "Native build" build_native
      fuzz_all "$seconds" "$@"
      summary
      ;;
    bench)
      run_step "Packages" install_packages
      all_builds
      demo_env
      if [[ -f "$repo/tools/bench/run-bench.sh" ]]; then
        run_step "Benchmarks" bash "$repo/tools/bench/run-bench.sh"
      else
        skip_step "Benchmarks" "tools/bench/run-bench.sh does not exist yet"
      fi
      summary
      ;;
    -h|--help|help)
      sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
      ;;
    *)
      die "unknown command '$cmd' (test, demo, build, fuzz [SECONDS], bench)"
      ;;
  esac
}

main "$@"
exit
