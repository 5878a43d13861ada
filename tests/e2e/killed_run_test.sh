#!/usr/bin/env bash
# A run that is killed while it replaces an earlier result (the out-of-memory killer, a
# cluster's job limit: SIGKILL; or two quick SIGTERMs, as a user's Ctrl-C pressed twice or
# `timeout` sends them) leaves the earlier result or the complete new one, never a mix of the
# two: SIGKILL leaves no way to clean up. Two SIGTERMs may also leave it empty, as every early
# end that the run sees does. A new file that a killed run leaves is hidden and named after the
# out-file.
#
# Usage: tests/e2e/killed_run_test.sh STEPAVG_BINARY
set -euo pipefail
stepavg=$1
work=$(mktemp -d)
# Only the script's own shell cleans up: a run signalled before its shell has made way for the
# program would run this trap there and take the folder from under the script.
trap '[[ $BASHPID == "$$" ]] && rm -rf "$work"' EXIT
fail() {
  echo "killed_run_test: FAIL: $*" >&2
  exit 1
}

# About 40 MB of hourly rows: long enough a run for the kills to land while it writes.
awk 'BEGIN { print "Station data"; for (i = 0; i < 1200000; ++i)
  printf "2001 %d %d %d %d.%d %d\n", i % 12 + 1, i % 28 + 1, i % 24 + 1, i % 97, i % 10, i % 13 }' >"$work/in.txt"
"$stepavg" --quiet --threads 1 "$work/in.txt" "$work/new.txt" 2 >/dev/null
head -c 30000000 < <(yes 'an earlier result that must never show through') >"$work/earlier.txt"

# Kills at moments from the start to beyond the end of a run.
delays=(0 0.005 0.01 0.02 0.04 0.07 0.1 0.15 0.2 0.3 0.5 0.8)
for signal in KILL TERM; do
  for delay in "${delays[@]}"; do
    cp "$work/earlier.txt" "$work/out.txt"
    "$stepavg" --quiet --threads 1 "$work/in.txt" "$work/out.txt" 2 >/dev/null &
    run=$!
    sleep "$delay"
    kill -"$signal" "$run" 2>/dev/null || true
    [[ $signal == TERM ]] && { kill -TERM "$run" 2>/dev/null || true; }
    wait "$run" 2>/dev/null || true
    if cmp -s "$work/out.txt" "$work/earlier.txt"; then
      left=earlier
    elif cmp -s "$work/out.txt" "$work/new.txt"; then
      left=new
    elif [[ $signal == TERM && ! -s $work/out.txt ]]; then
      left=empty
    else
      fail "SIG$signal after ${delay}s left $(stat -c %s "$work/out.txt") bytes that are neither result"
    fi
    for stray in "$work"/.out.txt.stepavg-*; do
      [[ -e $stray ]] || continue
      [[ $signal == KILL ]] || fail "SIG$signal after ${delay}s left the new file $stray ($(stat -c %s "$stray") bytes) beside the $left result"
      rm -f "$stray"
    done
    printf 'SIG%s after %ss: the %s result\n' "$signal" "$delay" "$left"
  done
done
leftover=$(find "$work" -name '*stepavg-*' | head -1)
[[ -z $leftover ]] || fail "a new file was left: $leftover"
