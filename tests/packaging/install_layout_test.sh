#!/usr/bin/env bash
# What a plain install puts under its prefix, and what the Debian package holds: the program,
# the man page, the licence and the example table with its worked example in both; the
# Debian changelog and the lintian overrides in the package alone.
#
# Usage: install_layout_test.sh CMAKE CPACK BUILD_DIR
set -euo pipefail

cmake=$1
cpack=$2
build=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "install_layout_test: FAIL: $*" >&2
  failed=1
}

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"
for file in bin/stepavg share/doc/stepavg/copyright share/doc/stepavg/examples/hourly.txt \
  share/doc/stepavg/examples/README.md; do
  [[ -f $tmp/prefix/$file ]] || fail "no $file under the prefix"
done
compgen -G "$tmp/prefix/share/man/man1/stepavg.1*" >/dev/null || fail "no man page under the prefix"
for file in share/lintian share/doc/stepavg/changelog.Debian.gz; do
  [[ ! -e $tmp/prefix/$file ]] || fail "$file under the prefix: it belongs to the Debian package only"
done

if command -v dpkg-deb >/dev/null; then
  (cd "$build" && "$cpack" -G DEB -B "$tmp/package") >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log" >&2
    fail "cpack -G DEB"
  }
  contents=$(dpkg-deb -c "$tmp"/package/stepavg_*.deb | awk '{ print $6 }')
  for file in usr/bin/stepavg usr/share/doc/stepavg/copyright usr/share/doc/stepavg/changelog.Debian.gz \
    usr/share/lintian/overrides/stepavg usr/share/doc/stepavg/examples/hourly.txt \
    usr/share/doc/stepavg/examples/README.md; do
    grep -qx "\./$file" <<<"$contents" || fail "no /$file in the package"
  done
else
  echo "install_layout_test: no dpkg-deb, the package is not looked at"
fi
exit $failed
