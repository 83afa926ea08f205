#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (`cmake --build --preset fuzz`), each
# for a while, from a seed corpus its seed writer makes; a target that finds
# a failing input fails the run, and the input stays in <build>/artifacts.
#
#   tests/fuzz/run-fuzz.sh BUILD SECONDS [TARGET...]
#
# BUILD is the fuzz build folder, SECONDS the time per target, TARGET the
# targets to run (default: all). Full logs go to <build>/logs/fuzz-<target>.log.
set -euo pipefail

# Each target with the program that writes its seed corpus ("-": none; the
# target makes its own inputs). Adding a target is one line here and its name
# in the fuzz build preset (CMakePresets.json).
targets=(
  "package_reader_fuzzer package_seed_writer"
  "jpeg_picture_fuzzer picture_seed_writer"
  "bzip2_parallel_fuzzer bzip2_seed_writer"
  "manifest_fuzzer manifest_seed_writer"
  "resource_fuzzer resource_seed_writer"
  "bzip2_decoder_fuzzer -"
  "bzip2_encoder_fuzzer -"
)

build=${1:?usage: run-fuzz.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run-fuzz.sh BUILD SECONDS [TARGET...]}
shift 2
[[ $seconds =~ ^[0-9]+$ ]] || { echo "run-fuzz: SECONDS must be a number" >&2; exit 2; }
logs="$build/logs"

program() { find "$build" -name "$1" -type f -perm -u+x -print -quit 2>/dev/null; }

run_one() { # $1 target, $2 seed writer or "-"
  local name=$1 writer="" bin corpus="$build/corpus/$1" artifacts="$build/artifacts/$1/"
  bin=$(program "$name")
  [[ $2 == - ]] || writer=$(program "$2")
  [[ -x $bin && ( $2 == - || -x $writer ) ]] || { echo "no $name or $2 in $build"; return 1; }
  mkdir -p "$artifacts" "$logs" "$corpus"
  [[ -z $writer ]] || "$writer" "$corpus"
  echo "corpus: $(find "$corpus" -type f | wc -l) files"
  # The log keeps every line; the screen skips the per-input progress. A
  # small quarantine keeps the sanitizer's own memory within the RSS limit:
  # the picture fuzzer holds up to 144 MiB live by design, and freed blocks
  # in the default 256 MiB quarantine pushed it over 512 MiB.
  local rc
  set +e
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64 \
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" 2>&1 | tee "$logs/fuzz-$name.log" | grep -Ev '^#[0-9]+\s+(NEW|REDUCE)'
  rc=${PIPESTATUS[0]}
  set -e
  ((rc == 0)) || { echo "$name ended with status $rc; failing inputs in $artifacts"; return 1; }
}

failed=()
for entry in "${targets[@]}"; do
  read -r name writer <<<"$entry"
  if (($# > 0)) && [[ " $* " != *" $name "* ]]; then continue; fi
  printf '\n--- %s (%s s)\n' "$name" "$seconds"
  run_one "$name" "$writer" || failed+=("$name")
done
if ((${#failed[@]} > 0)); then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no failures"
