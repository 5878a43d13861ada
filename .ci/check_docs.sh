#!/usr/bin/env bash
# Checks the documentation: lints and renders the man page, and draws the
# example plot with a built stepavg into a temporary file (the committed
# docs/example.png is left alone).
#
# Usage: .ci/check_docs.sh BUILD_DIR
# Installs mandoc and gnuplot-nox with apt-get when they are missing.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
page=$root/docs/stepavg.1

fail() {
  echo "check_docs: FAIL: $*" >&2
  exit 1
}

missing=()
command -v mandoc >/dev/null || missing+=(mandoc)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "check_docs: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# mandoc -Tlint prints every message, style hints included; any output fails.
mandoc -Tlint -W all "$page" >"$tmp/lint.txt" 2>&1 || true
if [[ -s $tmp/lint.txt ]]; then
  cat "$tmp/lint.txt" >&2
  fail "mandoc -Tlint found problems in docs/stepavg.1"
fi
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww -z "$page" >"$tmp/groff.txt" 2>&1 || true
  if [[ -s $tmp/groff.txt ]]; then
    cat "$tmp/groff.txt" >&2
    fail "groff warns about docs/stepavg.1"
  fi
fi
mandoc -Tutf8 "$page" >"$tmp/page.txt" || fail "mandoc cannot render docs/stepavg.1"
grep -q 'stepavg' "$tmp/page.txt" || fail "rendered page is empty"
# The version in the page's .TH line must be the project's version.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null || true)
if [[ -n $version ]]; then
  grep -q "^\.TH STEPAVG 1 [^ ]* \"stepavg $version\"" "$page" ||
    fail "docs/stepavg.1: the .TH line does not name version $version"
fi

bash "$root/docs/plot_example.sh" "$build/stepavg" "$tmp/example.png" >/dev/null ||
  fail "docs/plot_example.sh"
[[ $(head -c 8 "$tmp/example.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "docs/plot_example.sh wrote no PNG"

echo "check_docs: ok"
