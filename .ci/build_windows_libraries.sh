#!/usr/bin/env bash
# Builds the libraries of the compressed in-files that the Windows build reads, zlib (gzip),
# zstd, liblzma (xz) and libbz2 (bzip2), for Windows x86-64 with the MinGW-w64 cross compiler,
# as static libraries, from Debian's source packages (Debian has no MinGW-w64 build of them),
# into PREFIX (include/, lib/, and their licences in share/licenses/, which the zip carries).
# Only their decoders are built: stepavg only inflates. A library already in PREFIX is kept: a
# second run builds nothing. The Windows build finds them with -DCMAKE_FIND_ROOT_PATH=PREFIX
# and links them into stepavg.exe, which so needs no DLL beyond the system's.
#
# Usage: .ci/build_windows_libraries.sh PREFIX
# Where apt has no deb-src entry, one is added beside each deb entry (which needs root).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 PREFIX" >&2
  exit 2
fi
mkdir -p "$1/include" "$1/lib"
prefix=$(cd "$1" && pwd)
host=x86_64-w64-mingw32
cc=$host-gcc-posix

say() { echo "build_windows_libraries: $*"; }
fail() {
  echo "build_windows_libraries: FAIL: $*" >&2
  exit 1
}

# Built when its library or its licence is not in PREFIX yet.
needs() { [[ ! -f $prefix/lib/$1 || ! -f $prefix/share/licenses/$2/LICENSE ]]; }
need_zlib=0 need_zstd=0 need_lzma=0 need_bzip2=0
needs libz.a zlib && need_zlib=1
needs libzstd.a zstd && need_zstd=1
needs liblzma.a lzma && need_lzma=1
needs libbz2.a bzip2 && need_bzip2=1
if [[ $need_zlib$need_zstd$need_lzma$need_bzip2 == 0000 ]]; then
  say "zlib, zstd, liblzma and libbz2 already in $prefix"
  exit 0
fi
command -v "$cc" >/dev/null || fail "no $cc (.ci/install_cross_tools.sh installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log

# Runs a command with its output in the log, shown only when it fails.
quietly() {
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    fail "$*"
  }
}

# True when apt's sources have a deb-src entry.
has_source_entries() {
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*
}

# A deb-src entry beside each deb entry of apt's sources, in files of their own.
add_source_entries() {
  local entries=/etc/apt/sources.list.d/stepavg-deb-src
  local stanzas=() lines=() file
  for file in /etc/apt/sources.list.d/*.sources; do
    if [[ -f $file ]]; then stanzas+=("$file"); fi
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f $file ]]; then lines+=("$file"); fi
  done
  if [[ ${#stanzas[@]} -gt 0 ]]; then
    # Each stanza of type deb, once more with the type deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "${stanzas[@]}" >"$entries.sources"
  fi
  if [[ ${#lines[@]} -gt 0 ]]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "${lines[@]}" >"$entries.list"
  fi
  say "added the deb-src entries of apt's deb entries ($entries.*)"
}

# The source package `name`, unpacked in the work folder: the suite's newest version, or else
# the release's own (a mirror may lack the sources of the newest).
fetch_source() {
  local name=$1
  local codename
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  (cd "$work" && apt-get source -qq "$name" >"$log" 2>&1) ||
    (cd "$work" && apt-get source -qq "$name/$codename" >"$log" 2>&1) || {
    cat "$log" >&2
    fail "apt-get source $name"
  }
}

export DEBIAN_FRONTEND=noninteractive
if ! apt-cache showsrc zlib 2>/dev/null | grep -q '^Package: zlib$'; then
  has_source_entries || add_source_entries
  quietly apt-get update -qq
fi
if ! command -v dpkg-source >/dev/null; then
  quietly apt-get install -y -qq --no-install-recommends dpkg-dev
fi

if [[ $need_zlib == 1 ]]; then
  say "zlib from Debian's sources"
  fetch_source zlib
  zlib=$(ls -d "$work"/zlib-*/)
  # CHOST makes configure take the cross tools ($host-ar, ...) and Windows' rules.
  (cd "$zlib" && quietly env CHOST=$host CC="$cc" ./configure --static --prefix="$prefix")
  quietly make -C "$zlib" -j "$(nproc)" libz.a
  install -m 644 "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
  install -D -m 644 "$zlib/LICENSE" "$prefix/share/licenses/zlib/LICENSE"
  install -m 644 "$zlib/libz.a" "$prefix/lib/"
fi

if [[ $need_zstd == 1 ]]; then
  say "zstd from Debian's sources"
  fetch_source libzstd
  zstd=$(ls -d "$work"/libzstd-*/)
  # stepavg only inflates: the compressor and the dictionary builder are left out, which
  # halves the build.
  quietly make -C "$zstd/lib" -j "$(nproc)" libzstd.a CC="$cc" AR=$host-ar \
    ZSTD_LIB_COMPRESSION=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0
  install -m 644 "$zstd/lib/zstd.h" "$zstd/lib/zstd_errors.h" "$prefix/include/"
  # zstd is taken under its BSD licence, whose text goes with the program.
  install -D -m 644 "$zstd/LICENSE" "$prefix/share/licenses/zstd/LICENSE"
  install -m 644 "$zstd/lib/libzstd.a" "$prefix/lib/"
fi
if [[ $need_lzma == 1 ]]; then
  say "liblzma from Debian's sources"
  fetch_source xz-utils
  xz=$(ls -d "$work"/xz-utils-*/)
  # The library's decoders alone, without threads (stepavg reads one stream on one thread).
  (cd "$xz" && quietly ./configure --host=$host CC="$cc" --prefix="$prefix" --enable-static --disable-shared \
    --disable-encoders --disable-threads --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
    --disable-lzma-links --disable-scripts --disable-doc --disable-nls)
  quietly make -C "$xz/src/liblzma" -j "$(nproc)"
  quietly make -C "$xz/src/liblzma" install
  # liblzma is in the public domain; its COPYING says so, and goes with the program.
  install -D -m 644 "$xz/COPYING" "$prefix/share/licenses/lzma/LICENSE"
fi

if [[ $need_bzip2 == 1 ]]; then
  say "libbz2 from Debian's sources"
  fetch_source bzip2
  bzip2=$(ls -d "$work"/bzip2-*/)
  # The library's sources, as its Makefile lists them for libbz2.a.
  objects=()
  for source in blocksort huffman crctable randtable compress decompress bzlib; do
    quietly "$cc" -O2 -c "$bzip2/$source.c" -o "$work/$source.o"
    objects+=("$work/$source.o")
  done
  quietly $host-ar rcs "$prefix/lib/libbz2.a" "${objects[@]}"
  install -m 644 "$bzip2/bzlib.h" "$prefix/include/"
  install -D -m 644 "$bzip2/LICENSE" "$prefix/share/licenses/bzip2/LICENSE"
fi
say "zlib, zstd, liblzma and libbz2 built into $prefix"
