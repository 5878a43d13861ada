#!/usr/bin/env bash
# Fetches Debian's builds of the libraries of the compressed in-files (zlib, ISA-L, zstd, xz,
# bzip2) for another Linux processor, with their headers, and unpacks them into
# ROOT, a folder laid out as that system's own root (usr/include, usr/lib/TRIPLE). The cross
# build finds them with -DCMAKE_FIND_ROOT_PATH=ROOT and links them as shared libraries, as the
# native build does: its package then depends on Debian's packages of them.
#
# The packages are unpacked, not installed: installing them beside the machine's own needs
# the same versions of both, which a mirror does not always have for every processor. A ROOT
# that holds them already is kept: a second run fetches nothing.
#
# Usage: .ci/fetch_target_libraries.sh DEBIAN_ARCHITECTURE ROOT   (arm64, s390x)
# apt learns the architecture first where it does not know it (which needs root).
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 DEBIAN_ARCHITECTURE ROOT" >&2
  exit 2
fi
arch=$1
mkdir -p "$2"
root=$(cd "$2" && pwd)

say() { echo "fetch_target_libraries $arch: $*"; }
fail() {
  echo "fetch_target_libraries $arch: FAIL: $*" >&2
  exit 1
}

packages=(zlib1g zlib1g-dev libisal2 libisal-dev libzstd1 libzstd-dev liblzma5 liblzma-dev libbz2-1.0
  libbz2-dev)
stamp=$root/.fetched
if [[ -f $stamp && $(cat "$stamp") == "${packages[*]}" ]]; then
  say "already in $root"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  say "adding the architecture to apt"
  dpkg --add-architecture "$arch"
fi
apt-get update -qq >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -qq "${packages[@]/%/:$arch}") >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  fail "apt-get download"
}

rm -rf "${root:?}"/*
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# Merged as the target's own /usr is: the libraries that some packages put in /lib join
# /usr/lib, and the links that name them from /usr/lib by an absolute path name them within
# ROOT (an absolute link would point into this machine's own /lib).
if [[ -d $root/lib ]]; then
  cp -a "$root/lib/." "$root/usr/lib/"
  rm -rf "$root/lib"
fi
while IFS= read -r -d '' link; do
  target=$(basename "$(readlink "$link")")
  [[ -e $(dirname "$link")/$target ]] || fail "$link names $(readlink "$link"), which no package holds"
  ln -sfn "$target" "$link"
done < <(find "$root" -type l -lname '/*' -print0)

echo "${packages[*]}" >"$stamp"
say "$(find "$root" -name '*.so' | wc -l) libraries in $root"
