#!/usr/bin/env bash
# Checks a Debian package with lintian: any error or warning fails.
#
# Usage: .ci/check_lintian.sh PACKAGE.deb
set -euo pipefail

deb=$1
rc=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || rc=$?
# lintian says that it runs as root, which CI does: that line is no finding on the package.
report=$(grep -v '^running with root privileges' <<<"$report" || true)
if [[ $rc != 0 || -n $report ]]; then
  echo "$report" >&2
  echo "check_lintian: FAIL: lintian found problems in $(basename "$deb")" >&2
  exit 1
fi
echo "check_lintian: $(basename "$deb") ok"
