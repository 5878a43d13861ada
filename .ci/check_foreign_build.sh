#!/usr/bin/env bash
# Cross-builds stepavg for another system or processor and checks it there, under an emulator:
# - the build with warnings as errors, and its unit tests and fuzz replays under the emulator
#   (ctest runs them through CMAKE_CROSSCOMPILING_EMULATOR);
# - the end-to-end and hostile suites of the native build, pointed at the foreign program and
#   told which compressed formats it reads (the others it must refuse as built without them);
# - the same bytes as the native program on the example table (standard output, result file,
#   exit code), with every count found and with all of them given, and on the table compressed
#   in each format that the foreign program reads;
# - its package, where it has one, left in OUT_DIR.
#
# Usage: .ci/check_foreign_build.sh TARGET NATIVE_BUILD_DIR OUT_DIR
#   TARGET: windows-x86_64, linux-aarch64 or linux-s390x (cmake/toolchains/TARGET.cmake)
# Environment: GOOGLETEST_SOURCE_DIR (default: Debian's /usr/src/googletest).
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 TARGET NATIVE_BUILD_DIR OUT_DIR" >&2
  exit 2
fi
target=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
build=$root/build-$target
jobs=$(nproc)

fail() {
  echo "check_foreign_build $target: FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
cleanup() {
  if [[ -n ${WINEPREFIX:-} ]]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

case $target in
windows-x86_64)
  program=$build/stepavg.exe
  # zlib, zstd, liblzma and libbz2, built for Windows once and kept in the build folder.
  bash "$root/.ci/build_windows_libraries.sh" "$build/deps"
  configure_options=(-DCMAKE_FIND_ROOT_PATH="$build/deps")
  formats=(gzip zstd xz bzip2)
  # A Wine of its own for this run, made before the first test so that its first start
  # (which takes seconds and prints notes) is no test's; kept running until the end.
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/stepavg-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all
  wineserver -p
  wine wineboot --init >/dev/null 2>&1
  launcher=(wine)
  ;;
linux-aarch64 | linux-s390x)
  triple=${target#linux-}-linux-gnu
  program=$build/stepavg
  # qemu loads the program's libraries from the cross compiler's target folder.
  libc=$(realpath "$("$triple-g++" -print-file-name=libc.so.6)")
  launcher=("qemu-${target#linux-}" -L "$(dirname "$(dirname "$libc")")")
  # Debian's builds of the libraries of the compressed in-files for that processor, unpacked
  # in the build folder; the programs of the build find them there by their run path.
  case $target in
  linux-aarch64) debian_architecture=arm64 ;;
  linux-s390x) debian_architecture=s390x ;;
  esac
  bash "$root/.ci/fetch_target_libraries.sh" "$debian_architecture" "$build/deps"
  configure_options=(-DCMAKE_FIND_ROOT_PATH="$build/deps")
  formats=(gzip zstd xz bzip2)
  ;;
*) fail "unknown target (see cmake/toolchains/)" ;;
esac

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSTEPAVG_WERROR=ON -DSTEPAVG_BUILD_FUZZ_REPLAY=ON \
  -DSTEPAVG_GOOGLETEST_SOURCE_DIR="${GOOGLETEST_SOURCE_DIR:-/usr/src/googletest}" "${configure_options[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
# Under qemu's user mode the allocation-failure sweep of a file on sixteen threads, which starts
# them for each of its thousands of runs, grows the emulator by about 160 MB a second (the
# program holds no more natively, where LeakSanitizer finds nothing, and the build of the day
# before grew the same way) until the kernel ends it for want of memory. It runs natively, under
# AddressSanitizer and under ThreadSanitizer; under the Linux emulators it is left out.
left_out=()
[[ $target == linux-* ]] && left_out=(-E '^AllocationFailure\.EndsTheAveragingOfAFileOnManyThreads$')
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${left_out[@]}"

# Under a loaded machine Wine now and then ends a program at its start, with exit 1 and not a
# byte written, which no run of the program itself does (its exit 1 always says why): a test
# that fails is run once more there, and fails the suite only when it fails again.
repeat=()
[[ $target == windows-x86_64 ]] && repeat=(--repeat until-pass:2)
STEPAVG_TEST_COMMAND="${launcher[*]} $program" STEPAVG_TEST_FORMATS="${formats[*]}" \
  ctest --test-dir "$native" --output-on-failure -j "$jobs" "${repeat[@]}" -R '^(e2e|hostile)\.'

# The example table, and compressed in each format that the foreign program reads.
mkdir "$tmp/tables"
cp "$root/examples/hourly.txt" "$tmp/tables/"
compressed_tables=()
for format in "${formats[@]}"; do
  case $format in
  gzip) table=hourly.txt.gz ;;
  zstd) table=hourly.txt.zst ;;
  xz) table=hourly.txt.xz ;;
  bzip2) table=hourly.txt.bz2 ;;
  *) fail "no example table made for $format" ;;
  esac
  "$format" -q -c <"$root/examples/hourly.txt" >"$tmp/tables/$table"
  compressed_tables+=("$table")
done

# The same bytes as the native program. The runs take the table by a relative name, as its
# name is part of the result.
same_run() {
  local name=$1
  shift
  for side in native foreign; do
    mkdir -p "$tmp/$name/$side"
    cp "$tmp"/tables/* "$tmp/$name/$side/"
  done
  local native_rc=0 foreign_rc=0
  (cd "$tmp/$name/native" && "$native/stepavg" "$@" >console.txt) || native_rc=$?
  (cd "$tmp/$name/foreign" && "${launcher[@]}" "$program" "$@" >console.txt) || foreign_rc=$?
  [[ $native_rc == "$foreign_rc" ]] || fail "$name: exit code $foreign_rc, the native program's $native_rc"
  for file in console.txt daily.txt; do
    cmp "$tmp/$name/native/$file" "$tmp/$name/foreign/$file" || fail "$name: $file differs from the native program's"
  done
  echo "check_foreign_build $target: $name: the same bytes as the native program"
}
same_run counts_found hourly.txt daily.txt 24
same_run counts_given hourly.txt daily.txt 24 3 3
for table in "${compressed_tables[@]}"; do
  same_run "$table" "$table" daily.txt 24
done

case $target in
windows-x86_64)
  (cd "$build" && cpack -G ZIP -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack -G ZIP"; }
  zip=$(ls "$tmp"/pkg/stepavg-*-windows-x86_64.zip)
  listing=$(unzip -Z1 "$zip")
  for file in stepavg.exe README.md LICENSE stepavg.html licenses/zlib.txt licenses/zstd.txt \
    licenses/lzma.txt licenses/bzip2.txt; do
    grep -q "/$file\$" <<<"$listing" || fail "no $file in $(basename "$zip")"
  done
  cp "$zip" "$out/"
  ;;
linux-aarch64)
  (cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
  deb=$(ls "$tmp"/pkg/stepavg_*_arm64.deb)
  # It links the libraries of the compressed in-files as the amd64 package does, not a copy.
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in zlib1g libisal2 libzstd1 liblzma5 libbz2-1.0; do
    grep -q "\<$package\>" <<<"$depends" || fail "$(basename "$deb") does not depend on $package: $depends"
  done
  bash "$root/.ci/check_lintian.sh" "$deb"
  cp "$deb" "$out/"
  ;;
esac
echo "check_foreign_build $target: ok"
