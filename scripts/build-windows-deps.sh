#!/usr/bin/env bash
# Cross-compiles the Windows static libraries the setup and setupkit.exe link
# against (libbz2, libjpeg, libdivsufsort) from Debian's source packages, for
# one architecture.
#
#   scripts/build-windows-deps.sh i686|x86_64
#
# The result goes into a cache outside the clone:
#   ${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}/<versions>/<arch>/{include,lib}
# and that prefix is the only thing printed on standard output, ready for
# -DSETUP_WINDOWS_DEPS=<prefix>. Progress goes to standard error.
#
# A prefix whose stamp file names the same source versions and architecture is
# reused as it is: no rebuild and no network. The source versions are taken
# from the installed Linux development packages (libbz2-dev, libjpeg62-turbo-dev,
# libdivsufsort-dev)
# so that finding them needs no network either.
# The builds use CMAKE_BUILD_PARALLEL_LEVEL jobs (2 when it is not set).
set -euo pipefail

log() { printf '[windows-deps] %s\n' "$*" >&2; }
die() { printf '[windows-deps] error: %s\n' "$*" >&2; exit 1; }

arch=${1:-}
case "$arch" in
  i686|x86_64) ;;
  *) die "usage: $0 i686|x86_64" ;;
esac

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain="$repo/cmake/toolchain-mingw-$arch.cmake"
triplet="$arch-w64-mingw32"
cc="$triplet-gcc-win32"
ar="$triplet-ar"
command -v "$cc" >/dev/null || die "$cc not found (package gcc-mingw-w64-${arch/_/-}-win32)"

# Version of a source package: from the installed binary package that was
# built from it when there is one, otherwise from the archive's source index.
source_version() { # $1 source package, $2 binary package
  local v
  v=$(dpkg-query -W -f='${source:Version}' "$2" 2>/dev/null || true)
  if [[ -z "$v" ]]; then
    ensure_deb_src
    v=$(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1)
  fi
  [[ -n "$v" ]] || die "cannot tell the version of source package $1"
  printf '%s' "$v"
}

# apt-get source needs deb-src entries. Debian 12 keeps its archive in deb822
# form; a separate file with the same entries as deb-src is added beside it.
ensure_deb_src() {
  if apt-cache showsrc --only-source bzip2 2>/dev/null | grep -q '^Version:'; then
    return
  fi
  local d=/etc/apt/sources.list.d
  if [[ -f $d/debian.sources ]]; then
    log "adding deb-src entries ($d/setup-deb-src.sources)"
    sed -n '/^Types:/{s/.*/Types: deb-src/;p;b};p' $d/debian.sources > $d/setup-deb-src.sources
  elif [[ -f /etc/apt/sources.list ]]; then
    log "adding deb-src entries ($d/setup-deb-src.list)"
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > $d/setup-deb-src.list
  else
    die "no Debian archive entries found to derive deb-src entries from"
  fi
  apt-get update -qq >&2
}

bz_version=$(source_version bzip2 libbz2-dev)
jpeg_version=$(source_version libjpeg-turbo libjpeg62-turbo-dev)
sa_version=$(source_version libdivsufsort libdivsufsort-dev)
# Epochs ("1:") are left out of folder names.
key="bzip2-${bz_version#*:}_libjpeg-turbo-${jpeg_version#*:}_libdivsufsort-${sa_version#*:}"

cache=${SETUP_DEPS_CACHE:-$HOME/.cache/quorvix-setup-deps}
top="$cache/$key"
prefix="$top/$arch"
stamp="$prefix/.stamp"
# The recipe number changes whenever the way the libraries are built changes,
# so that a cached build made the old way is rebuilt.
recipe=4
stamp_text="recipe $recipe bzip2 $bz_version libjpeg-turbo $jpeg_version libdivsufsort $sa_version $arch"

if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]]; then
  log "up to date: $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

mkdir -p "$top"
# One build at a time per version folder (two clones may share the cache).
exec 9>"$top/.lock"
flock 9
if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_text" ]]; then
  log "up to date: $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

# Sources, fetched once per version and shared by both architectures.
src="$top/src"
fetch_source() { # $1 source package, $2 version; prints the unpacked folder
  local dir
  dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" 2>/dev/null | head -n1)
  if [[ -z "$dir" ]]; then
    ensure_deb_src
    command -v dpkg-source >/dev/null || die "dpkg-source not found (package dpkg-dev)"
    mkdir -p "$src"
    log "fetching source $1 $2"
    (cd "$src" && apt-get source -qq --only-source "$1=$2" >&2) \
      || die "apt-get source $1=$2 failed"
    dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n1)
    [[ -n "$dir" ]] || die "source of $1 not unpacked"
  fi
  printf '%s' "$dir"
}
bz_src=$(fetch_source bzip2 "$bz_version")
jpeg_src=$(fetch_source libjpeg-turbo "$jpeg_version")
sa_src=$(fetch_source libdivsufsort "$sa_version")

# The same sources give the same libraries on any machine at any time: dates
# a build writes (libjpeg's version text has one) are those of the source
# package's last changelog entry, and archives carry no times or owners.
jpeg_date=$(dpkg-parsechangelog -l "$jpeg_src/debian/changelog" -STimestamp)

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
work="$top/build-$arch"
rm -rf "$work"
mkdir -p "$work"

# libbz2: the library's own sources, nothing else.
log "building libbz2 ($arch)"
mkdir -p "$work/bzip2"
objs=()
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  # Without loop distribution GCC keeps the move-to-front shifts as plain
  # loops instead of calls into the C runtime's memmove, which is slower
  # for these short moves (about 8% of the decompression time).
  "$cc" -O2 -fno-tree-loop-distribute-patterns -Wall -D_FILE_OFFSET_BITS=64 -c "$bz_src/$f.c" -o "$work/bzip2/$f.o"
  objs+=("$work/bzip2/$f.o")
done
"$ar" rcsD "$prefix/lib/libbz2.a" "${objs[@]}"
cp "$bz_src/bzlib.h" "$prefix/include/"

# libjpeg: its own CMake build, static library only, no SIMD, no TurboJPEG.
log "building libjpeg ($arch)"
SOURCE_DATE_EPOCH=$jpeg_date cmake -S "$jpeg_src" -B "$work/jpeg" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/jpeg-configure.log" 2>&1 \
  || { cat "$work/jpeg-configure.log" >&2; die "libjpeg configure failed"; }
cmake --build "$work/jpeg" --target jpeg-static -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >"$work/jpeg-build.log" 2>&1 \
  || { tail -n 50 "$work/jpeg-build.log" >&2; die "libjpeg build failed"; }
cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" \
   "$work/jpeg/jconfig.h" "$prefix/include/"

# libdivsufsort (setupkit.exe's block sort): its own CMake build, the
# static 32-bit-index library only.
log "building libdivsufsort ($arch)"
cmake -S "$sa_src" -B "$work/divsufsort" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DIVSUFSORT64=OFF -DUSE_OPENMP=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/divsufsort-configure.log" 2>&1 \
  || { cat "$work/divsufsort-configure.log" >&2; die "libdivsufsort configure failed"; }
cmake --build "$work/divsufsort" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >"$work/divsufsort-build.log" 2>&1 \
  || { tail -n 50 "$work/divsufsort-build.log" >&2; die "libdivsufsort build failed"; }
cp "$(find "$work/divsufsort" -name libdivsufsort.a | head -n1)" "$prefix/lib/"
cp "$work/divsufsort/include/divsufsort.h" "$prefix/include/"

rm -rf "$work"
printf '%s\n' "$stamp_text" > "$stamp"
log "built: $prefix"
printf '%s\n' "$prefix"
