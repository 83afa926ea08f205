#!/usr/bin/env bash
# The unpacking benchmark: our x64 setup against an NSIS installer and
# against bzip2 -dc plus a bare Wine start (see bench.py). Prints a table;
# exits 0 when the figures were measured.
#
# Environment (set by make.sh bench):
#   SETUP_NATIVE_BUILD  native build folder (tools/setupkit/setupkit, with
#                       setup-x64.exe beside it)
#   SETUP_WIN64_BUILD   x64 Windows build folder (bin/setup.exe), used when
#                       no setup-x64.exe lies beside the builder
#   SETUP_BENCH_RUNS    runs of each program (default 3)
#   SETUP_BENCH_KEEP    1: keep the scratch folder (payload, installers)
#   SETUP_BENCH_WORK    a scratch folder to use and keep; payload and
#                       installers found in it are reused
#   SETUP_BENCH_BUILDER_MB    the builder section's large package, MB (1900)
#   SETUP_BENCH_BUILDER_RUNS  rounds of the builder against its peers (3; the
#                             goals are checked on their medians)
#   SETUP_BENCH_CPUS    processors the benchmark runs on, as taskset -c takes
#                       them ("all": no confinement). The goals are set for a
#                       two-core machine, so a machine with more processors
#                       runs it on its first two by default; the builder's
#                       contenders each run confined to the same processors.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
native=${SETUP_NATIVE_BUILD:-$repo/build/native}
win64=${SETUP_WIN64_BUILD:-$repo/build/win-x64}

kit="$native/tools/setupkit/setupkit"
[[ -x $kit ]] || kit=$(find "$native" -name setupkit -type f -perm -u+x -print -quit 2>/dev/null || true)
[[ -n $kit && -x $kit ]] || { echo "run-bench: no setupkit in $native" >&2; exit 1; }
stub="$(dirname "$kit")/setup-x64.exe"
[[ -f $stub ]] || stub="$win64/bin/setup.exe"
[[ -f $stub ]] || { echo "run-bench: no x64 setup.exe (beside $kit or in $win64/bin)" >&2; exit 1; }

# Scratch space outside the repository; the Wine prefix lives in it too,
# under a short path (Wine's server socket path is limited in length).
reuse=()
if [[ -n ${SETUP_BENCH_WORK:-} ]]; then
  work=$SETUP_BENCH_WORK
  mkdir -p "$work"
  export SETUP_BENCH_KEEP=1
  reuse=(--reuse)
else
  work=$(mktemp -d /tmp/qbench.XXXXXX)
fi
export SETUP_E2E_WORKDIR="$work"

cleanup() {
  local p pid
  for p in "$work"/qe-*/p; do  # prefixes the harness made and did not remove
    [[ -d $p ]] || continue
    WINEPREFIX="$p" TMPDIR="${p%/p}/t" timeout 30 /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    for pid in $(grep -lzxF "WINEPREFIX=$p" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
      kill -9 "$pid" 2>/dev/null || true
    done
  done
  if [[ ${SETUP_BENCH_KEEP:-0} == 1 ]]; then
    echo "run-bench: scratch folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

cpus=${SETUP_BENCH_CPUS:-}
if [[ -z $cpus ]] && (($(nproc) > 2)); then cpus=0,1; fi
confine=()
if [[ -n $cpus && $cpus != all ]]; then
  confine=(taskset -c "$cpus")
  echo "run-bench: confined to processors $cpus of $(nproc --all)"
fi

# The benchmark runs in the background so that an interrupt reaches it at
# once: it then ends its Wine prefix itself, and cleanup catches the rest.
# bench.py finds the shared Wine modules (tools/wine) through PYTHONPATH.
export PYTHONPATH="$repo/tools${PYTHONPATH:+:$PYTHONPATH}"
speed=$(find "$native" -name bzip2_decoder_speed -type f -perm -u+x -print -quit 2>/dev/null || true)
[[ -n $speed ]] && reuse+=(--decoder-speed "$speed")
"${confine[@]}" python3 "$here/bench.py" --setupkit "$kit" --stub "$stub" --work "$work" --runs "${SETUP_BENCH_RUNS:-3}" \
  "${reuse[@]}" &
bench_pid=$!
trap 'kill -TERM "$bench_pid" 2>/dev/null; wait "$bench_pid"; exit 130' INT TERM
wait "$bench_pid"

# The builder section (no Wine): setupkit against makensis, bzip2 -9 and
# lbzip2 on the same five files and on a release tree of about 30 real
# files, then a large package's time and memory.
builder_speed=()
[[ -n $speed ]] && builder_speed=(--decoder-speed "$speed")
[[ $cpus == all ]] && cpus=
"${confine[@]}" python3 "$here/builder.py" --setupkit "$kit" --stub "$stub" --work "$work/builder" \
  --peer-payload "$work/payload" --tree "$work/tree" --cpus "$cpus" "${builder_speed[@]}"
