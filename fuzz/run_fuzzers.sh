#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
# Usage: fuzz/run_fuzzers.sh [BUILD_DIR] [SECONDS] [JOBS]
#   BUILD_DIR  build folder, relative to the current folder (default: build-fuzz)
#   SECONDS    fuzzing time per target (default: 60)
#   JOBS       parallel fuzzing processes per target (default: 1)
# Environment: FUZZ_TARGETS (default: every target), FUZZ_ARGS (extra libFuzzer options).
#
# Each target first replays its seeds and fuzz/regressions/<target>/, then fuzzes from a
# copy of fuzz/corpus/<target>/ (the repository's corpus is never written). Any finding
# (crash, sanitizer report, leak, timeout, memory limit) fails the script; the reproducer
# is kept in the work folder that the script names.
set -euo pipefail

build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-1}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=${FUZZ_TARGETS:-fuzz_whole_run fuzz_number_reads fuzz_lg_format fuzz_fast_reads fuzz_parallel_run fuzz_compressed_reading}
read -r -a extra_args <<<"${FUZZ_ARGS:-}"

case $seconds in '' | *[!0-9]*) echo "run_fuzzers: SECONDS must be a number" >&2; exit 2 ;; esac
case $jobs in '' | *[!0-9]* | 0) echo "run_fuzzers: JOBS must be a positive number" >&2; exit 2 ;; esac

cores=$(nproc 2>/dev/null || echo 2)
build_jobs=$((cores < 4 ? cores : 4))
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTEPAVG_BUILD_FUZZ=ON -DSTEPAVG_BUILD_TESTS=OFF -DSTEPAVG_BUILD_BENCH=OFF -DSTEPAVG_SANITIZE=OFF \
  -DSTEPAVG_WERROR=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$build_jobs" --target $targets

work=$(mktemp -d "${TMPDIR:-/tmp}/stepavg-fuzz-run.XXXXXX")
echo "run_fuzzers: work folder $work"

max_len_of() {
  case $1 in
  fuzz_lg_format) echo 256 ;;
  *) echo 4096 ;;
  esac
}

failed=()
summary=()
for target in $targets; do
  binary=$(cd "$build" && pwd)/fuzz/$target
  corpus=$work/$target/corpus
  artifacts=$work/$target/artifacts
  mkdir -p "$corpus" "$artifacts"
  cp "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  options=(-max_len="$(max_len_of "$target")" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/"
    -print_final_stats=1 "${extra_args[@]}")

  echo "=== $target: replaying the seeds and the regressions"
  regressions=()
  if compgen -G "$root/fuzz/regressions/$target/*" >/dev/null; then
    for file in "$root/fuzz/regressions/$target/"*; do
      [[ $file == *.txt ]] || regressions+=("$file")
    done
  fi
  # libFuzzer takes either folders or single inputs in one call, not both.
  replayed=0
  (cd "$work/$target" && "$binary" -runs=0 "${options[@]}" "$root/fuzz/corpus/$target") \
    >"$work/$target/replay.log" 2>&1 || replayed=1
  if [[ $replayed == 0 && ${#regressions[@]} -gt 0 ]]; then
    (cd "$work/$target" && "$binary" "${options[@]}" "${regressions[@]}") >>"$work/$target/replay.log" 2>&1 ||
      replayed=1
  fi
  if [[ $replayed != 0 ]]; then
    tail -n 40 "$work/$target/replay.log" >&2
    failed+=("$target (replay)")
    continue
  fi

  echo "=== $target: fuzzing for ${seconds}s with $jobs job(s)"
  status=0
  if [[ $jobs == 1 ]]; then
    (cd "$work/$target" && "$binary" -max_total_time="$seconds" "${options[@]}" "$corpus") \
      >"$work/$target/fuzz-0.log" 2>&1 || status=$?
  else
    (cd "$work/$target" && "$binary" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" "${options[@]}" \
      "$corpus") >"$work/$target/jobs.log" 2>&1 || status=$?
  fi
  runs=0
  for log in "$work/$target"/fuzz-*.log; do
    [[ -f $log ]] || continue
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    runs=$((runs + ${count:-0}))
  done
  summary+=("$target: $runs executions in ${seconds}s")
  if [[ $status != 0 ]] || compgen -G "$artifacts/*" >/dev/null; then
    for log in "$work/$target"/fuzz-*.log; do
      [[ -f $log ]] && grep -q -E 'ERROR|==[0-9]+==|SUMMARY|fuzz_[a-z_]+:' "$log" && tail -n 60 "$log" >&2
    done
    echo "run_fuzzers: $target found something; reproducers in $artifacts:" >&2
    ls -l "$artifacts" >&2 || true
    failed+=("$target")
  fi
done

echo
[[ ${#summary[@]} -eq 0 ]] || printf 'run_fuzzers: %s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "run_fuzzers: FAILED: ${failed[*]} (work folder $work kept)" >&2
  exit 1
fi
rm -rf "$work"
echo "run_fuzzers: no findings"
