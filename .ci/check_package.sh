#!/usr/bin/env bash
# Builds the Debian package in a configured and built build folder, checks it
# with lintian (no error, no warning), installs it, runs the installed stepavg
# on the example table, checks the man page, and removes the package again.
# The package is left in OUT_DIR when one is given.
#
# Usage: .ci/check_package.sh BUILD_DIR [OUT_DIR]
# Needs root (dpkg -i / dpkg -r).
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)

tmp=$(mktemp -d)
installed=0
cleanup() {
  if [[ $installed == 1 ]]; then
    dpkg -r stepavg >/dev/null || echo "check_package: dpkg -r stepavg failed" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "check_package: FAIL: $*" >&2
  exit 1
}

if dpkg -s stepavg >/dev/null 2>&1; then
  fail "a stepavg package is already installed; remove it first (dpkg -r stepavg)"
fi

# Package into a folder of our own, so that no older .deb is picked up.
(cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB"
}
shopt -s nullglob
debs=("$tmp"/pkg/stepavg_*.deb)
shopt -u nullglob
[[ ${#debs[@]} == 1 ]] || fail "expected one stepavg_*.deb, found ${#debs[@]}"
deb=${debs[0]}
echo "check_package: built $(basename "$deb")"

# Metadata as intended.
[[ $(dpkg-deb -f "$deb" Package) == stepavg ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == science ]] || fail "section"
[[ $(dpkg-deb -f "$deb" Maintainer) == "stepavg authors <stepavg-authors@users.noreply.github.com>" ]] ||
  fail "maintainer"
# The listing is taken whole first: grep -q stops at the first match, and under pipefail the
# writer it leaves behind would fail the check on a broken pipe.
contents=$(dpkg-deb -c "$deb")
grep -q '/usr/bin/stepavg$' <<<"$contents" || fail "no /usr/bin/stepavg in the package"
bash "$root/.ci/check_lintian.sh" "$deb"

dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || {
  cat "$tmp/dpkg.log" >&2
  fail "dpkg -i"
}
installed=1

# The installed program, found by name as a user would call it.
bin=$(command -v stepavg) || fail "stepavg not on PATH after installing"
[[ $bin == /usr/bin/stepavg ]] || fail "stepavg found at $bin, not /usr/bin/stepavg"

rc=0
(cd "$root/examples" && stepavg hourly.txt "$tmp/daily.txt" 24) >"$tmp/console.txt" || rc=$?
[[ $rc == 0 ]] || {
  cat "$tmp/console.txt" >&2
  fail "stepavg exited with $rc"
}
grep -q '^ready\.\.' "$tmp/console.txt" || fail "no ready.. on the console"
first_line=$(head -n 1 "$tmp/daily.txt")
grep -q '^mean values (24 intervals) from hourly\.txt : ' <<<"$first_line" ||
  fail "first line of the result: $(head -n 1 "$tmp/daily.txt")"

# The man page is installed where man finds it.
if command -v man >/dev/null && man -w stepavg >/dev/null 2>&1; then
  echo "check_package: man page at $(man -w stepavg)"
else
  manpage=(/usr/share/man/man1/stepavg.1*)
  [[ -f ${manpage[0]} ]] || fail "no man page under /usr/share/man/man1"
  echo "check_package: man page at ${manpage[0]}"
fi

dpkg -r stepavg >/dev/null || fail "dpkg -r stepavg"
installed=0
[[ ! -e /usr/bin/stepavg ]] || fail "/usr/bin/stepavg still there after dpkg -r"

if [[ $# -ge 2 ]]; then
  mkdir -p "$2" && cp "$deb" "$2/"
fi
echo "check_package: ok"
