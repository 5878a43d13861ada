#!/usr/bin/env bash
# The many-files recipe: a folder of tables, some of them broken, averaged with
# docs/average_many.sh; the failed list must name exactly the broken ones with their exit
# codes, the good results must be there, and a clean folder must end with 0.
#
# Usage: tests/docs/average_many_test.sh STEPAVG_BINARY SCRIPT
set -euo pipefail
stepavg=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "average_many_test: FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/in"
rows() { for hour in $(seq 1 "$1"); do echo "2001 1 1 $hour $hour.5"; done; }
{ echo "Station good"; rows 48; } >"$work/in/good.txt"
{ echo "Station na"; rows 10; echo "2001 1 1 11 NA"; rows 5; } >"$work/in/na.txt"
echo "only a header" >"$work/in/nodata.txt"

code=0
STEPAVG=$stepavg JOBS=2 bash "$script" "$work/out" 24 "$work/in/good.txt" "$work/in/na.txt" "$work/in/nodata.txt" \
  "$work/in/missing.txt" 2>"$work/stderr.txt" || code=$?
[[ $code -eq 1 ]] || fail "exit code $code with broken tables, not 1"
expected=$(printf '1 %s\n2 %s\n4 %s\n' "$work/in/nodata.txt" "$work/in/missing.txt" "$work/in/na.txt" | sort -k 2)
[[ $(cat "$work/out/failed.txt") == "$expected" ]] || fail "failed list: $(cat "$work/out/failed.txt")"
grep -q 'stepavg: .*na.txt:12: the averaging stopped at "NA"' "$work/out/logs/na.txt.log" ||
  fail "the log of na.txt lacks the finding"
[[ -s $work/out/good.txt && ! -s $work/out/logs/good.txt.log ]] || fail "good.txt: no result, or remarks"

STEPAVG=$stepavg bash "$script" "$work/clean" 24 "$work/in/good.txt" >/dev/null ||
  fail "a clean table did not end with 0"
cmp -s "$work/out/good.txt" "$work/clean/good.txt" || fail "the same table gave two results"
echo "average_many_test: ok"
