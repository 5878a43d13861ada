#!/usr/bin/env bash
# Averages many tables with stepavg, several at a time, and keeps what each run said.
#
# Usage: docs/average_many.sh OUT_DIR INTERVALS [IN_FILE...]
#
# Every IN_FILE (or, when none is named, every file named on standard input, one per line)
# is averaged with `stepavg --quiet --strict -- IN_FILE OUT_DIR/NAME INTERVALS`, where NAME
# is the file name without its folder. OUT_DIR and OUT_DIR/logs are created. What a run
# prints (errors, the findings of --strict, the system's reasons) is kept in
# OUT_DIR/logs/NAME.log, which stays empty for a run without remarks. Every run that did not
# end with 0 is listed in the failed list, one line "EXIT_CODE IN_FILE" (4: the result was
# written, but its log tells what --strict found; 1 to 3: no usable result). The script
# ends with 1 when the list is not empty, with 2 on a wrong call.
#
# Environment:
#   STEPAVG  the program (default: stepavg from PATH)
#   JOBS     how many runs at a time (default: the processors of this machine)
#   FAILED   the failed list (default: OUT_DIR/failed.txt); emptied first
#
# Two files of the same name in different folders would write the same result: the script
# refuses such a list before it starts.
set -euo pipefail

usage() {
  sed -n '3,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p;}' "${BASH_SOURCE[0]}" >&2
  exit 2
}
die() {
  echo "average_many: $*" >&2
  exit 2
}

[[ $# -ge 2 ]] || usage
out=$1
intervals=$2
shift 2
stepavg=${STEPAVG:-stepavg}
jobs=${JOBS:-$(nproc)}
failed=${FAILED:-$out/failed.txt}
command -v "$stepavg" >/dev/null || die "cannot run $stepavg (set STEPAVG to the program)"

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [[ $# -gt 0 ]]; then
  printf '%s\n' "$@" >"$list"
else
  grep -v '^$' >"$list" || true
fi
total=$(wc -l <"$list")
[[ $total -gt 0 ]] || die "no file to average"
same=$(awk -F/ '{ print $NF }' "$list" | sort | uniq -d | head -n 3 | paste -sd ' ' -)
[[ -z $same ]] || die "several files named $same would write the same result"

mkdir -p "$out/logs"
: >"$failed"

# One run; its exit code, when it is not 0, goes to the failed list with the file's name.
average_one() {
  local name=${1##*/} code=0
  "$STEPAVG_PROGRAM" --quiet --strict -- "$1" "$OUT_DIR/$name" "$INTERVALS" >"$OUT_DIR/logs/$name.log" 2>&1 || code=$?
  if [[ $code -ne 0 ]]; then printf '%s %s\n' "$code" "$1"; fi
}
export -f average_one
export STEPAVG_PROGRAM=$stepavg OUT_DIR=$out INTERVALS=$intervals

# Each line of the failed list is one short write, appended.
tr '\n' '\0' <"$list" | xargs -0 -r -n 1 -P "$jobs" bash -c 'average_one "$1"' average_one >>"$failed"

failures=$(wc -l <"$failed")
if [[ $failures -eq 0 ]]; then
  echo "average_many: $out: $total averaged, none with remarks"
  exit 0
fi
sort -k 2 -o "$failed" "$failed"
findings=$(awk '$1 == 4' "$failed" | wc -l)
echo "average_many: $out: $failures of $total not clean ($findings with findings of --strict, $((failures - findings)) without a result), listed in $failed" >&2
exit 1
