#!/usr/bin/env bash
# Measures the throughput and peak memory of stepavg against the fscanf reference.
#
# The tables of 20 columns are also measured compressed (gzip, BGZF, gzip files joined by cat,
# zstd, multi-frame zstd, xz of many blocks, where gzip, bgzip, zstd, pzstd and xz are
# installed), beside the format's own tool inflating them, and for BGZF, multi-frame zstd and xz
# that tool on every processor.
#
# Builds a Release tree with the benchmarks, generates each table into a temporary folder,
# runs `stepavg --threads N IN OUT 24` for each thread count and `fscanf_reference IN OUT 24`
# on it (one warm-up run, whose peak RSS is recorded, then the timed runs; warm page cache),
# and `cat IN > /dev/null` as the limit that reading the file sets, and prints per table and
# program the median MB/s (file size / wall time, MB = 10^6 bytes), the peak RSS and the
# speed of stepavg as a multiple of the reference. Every run must exit 0, and all runs must
# write the same number of records.
#
# Usage: bench/run_benchmark.sh [options]
#   --quick            smoke run: three 5 MB tables, one timed run (checks the script, times nothing)
#   --tables "LIST"    tables as SIZE:COLUMNS, blank-separated; SIZE as generate_table takes it
#                      (100M, 1G, 8760r); default "100M:20 100M:2 100M:500 1G:20"
#   --runs N           timed runs per table and program (default 5)
#   --threads "LIST"   thread counts of stepavg, "all" for its own default (default "1 2 4 8 all")
#   --build-dir DIR    build (or reuse) this folder instead of a temporary one
#   --work-dir DIR     put the temporary table folder below DIR (default: $TMPDIR or /tmp)
#   --jobs N           parallel build jobs (default: the number of processors)
#   --getrusage        take the peak RSS from bench/peak_rss even when /usr/bin/time exists
# The environment variables STEPAVG_BENCH_TABLES, STEPAVG_BENCH_RUNS, STEPAVG_BENCH_BUILD_DIR
# and STEPAVG_BENCH_WORK_DIR set the same defaults; options win over them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

tables=${STEPAVG_BENCH_TABLES:-"100M:20 100M:2 100M:500 1G:20"}
runs=${STEPAVG_BENCH_RUNS:-5}
thread_counts=${STEPAVG_BENCH_THREADS:-"1 2 4 8 all"}
build=${STEPAVG_BENCH_BUILD_DIR:-}
work_parent=${STEPAVG_BENCH_WORK_DIR:-${TMPDIR:-/tmp}}
force_getrusage=
processors=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 4)
jobs=$processors
intervals=24

usage() {
  local line show=
  while IFS= read -r line; do
    [[ $line == "# Usage:"* ]] && show=1
    [[ -n $show ]] || continue
    [[ $line == "#"* ]] || break
    line=${line#\#}
    echo "${line# }" >&2
  done <"${BASH_SOURCE[0]}"
  exit 2
}

while [[ $# -gt 0 ]]; do
  case $1 in
    --quick) tables="5M:20 5M:2 5M:500"; runs=1; thread_counts="1 2" ;;
    --tables) [[ $# -ge 2 ]] || usage; tables=$2; shift ;;
    --runs) [[ $# -ge 2 ]] || usage; runs=$2; shift ;;
    --threads) [[ $# -ge 2 ]] || usage; thread_counts=$2; shift ;;
    --build-dir) [[ $# -ge 2 ]] || usage; build=$2; shift ;;
    --work-dir) [[ $# -ge 2 ]] || usage; work_parent=$2; shift ;;
    --jobs) [[ $# -ge 2 ]] || usage; jobs=$2; shift ;;
    --getrusage) force_getrusage=1 ;;
    -h | --help) usage ;;
    *) echo "run_benchmark: unknown argument: $1" >&2; usage ;;
  esac
  shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run_benchmark: --runs needs a positive count" >&2; exit 2; }

fail() {
  echo "run_benchmark: FAIL: $*" >&2
  exit 1
}

temporary_build=
work=
cleanup() {
  [[ -n $work ]] && rm -rf "$work"
  [[ -n $temporary_build ]] && rm -rf "$temporary_build"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work_parent"
work=$(mktemp -d "$work_parent/stepavg-bench.XXXXXX")
# A build folder of the script's own builds no tests; one that is given keeps its setting, so
# that its tests are not left behind, stale, by a benchmark run in it.
test_option=()
if [[ -z $build ]]; then
  temporary_build=$(mktemp -d "$work_parent/stepavg-bench-build.XXXXXX")
  build=$temporary_build
  test_option=(-DSTEPAVG_BUILD_TESTS=OFF)
fi

echo "run_benchmark: building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTEPAVG_BUILD_BENCH=ON "${test_option[@]}" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "cmake configure"; }
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "cmake build"; }

stepavg=
for candidate in "$build/stepavg" "$build/src/stepavg" "$build/src/run_control/stepavg"; do
  if [[ -x $candidate && -f $candidate ]]; then stepavg=$candidate; break; fi
done
[[ -n $stepavg ]] || fail "no stepavg executable in $build"
generator=$build/bench/generate_table
reference=$build/bench/fscanf_reference
for tool in "$generator" "$reference"; do
  [[ -x $tool ]] || fail "missing $tool"
done

# Peak RSS: GNU time when it works, otherwise the getrusage wrapper built with the benchmarks.
if [[ -z $force_getrusage && -x /usr/bin/time ]] && /usr/bin/time -f %M -o "$work/probe" true 2>/dev/null; then
  rss_tool=(/usr/bin/time -f %M -o)
  rss_source="/usr/bin/time"
else
  [[ -x $build/bench/peak_rss ]] || fail "neither /usr/bin/time nor $build/bench/peak_rss"
  rss_tool=("$build/bench/peak_rss")
  rss_source="getrusage (bench/peak_rss)"
fi

# Wall clock in nanoseconds: bash's own clock when it has one, else date.
now_ns() {
  if [[ -n ${EPOCHREALTIME:-} ]]; then
    local us=${EPOCHREALTIME//[!0-9]/}
    REPLY=$((10#$us * 1000))
  else
    REPLY=$(date +%s%N)
  fi
}

# last_line FILE: sets REPLY to the file's last non-empty line.
last_line() {
  local line
  REPLY=
  while IFS= read -r line || [[ -n $line ]]; do
    [[ -n $line ]] && REPLY=$line
  done <"$1"
}

# run_checked LABEL COMMAND...: runs a command with its console output in files, fails on a
# non-zero exit code.
run_checked() {
  local label=$1 rc=0
  shift
  "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" || rc=$?
  if [[ $rc -ne 0 ]]; then
    tail -c 2000 "$work/stdout.txt" >&2 || true
    tail -c 2000 "$work/stderr.txt" >&2 || true
    fail "$label exited with code $rc: $*"
  fi
}

# median VALUES...: sets REPLY to the median (mean of the middle two for an even count).
median() {
  local -a v=("$@")
  local i j key n=${#v[@]}
  for ((i = 1; i < n; i++)); do
    key=${v[i]}
    for ((j = i - 1; j >= 0 && v[j] > key; j--)); do v[j + 1]=${v[j]}; done
    v[j + 1]=$key
  done
  if ((n % 2 == 1)); then REPLY=${v[n / 2]}; else REPLY=$(((v[n / 2 - 1] + v[n / 2]) / 2)); fi
}

tenths() { REPLY="$(($1 / 10)).$(($1 % 10))"; }

# measure LABEL INPUT OUTPUT COMMAND...: warm-up run of `COMMAND INPUT OUTPUT 24` under the
# RSS tool, then the timed runs. Sets mbps_tenths, rss_kb and records (lines of the result).
measure() {
  local label=$1 input=$2 output=$3 size
  shift 3
  size=${table_bytes:-$(stat -c %s "$input")}
  rm -f "$work/rss"
  run_checked "$label" "${rss_tool[@]}" "$work/rss" "$@" "$input" "$output" "${block_argument:-$intervals}"
  last_line "$work/rss"
  [[ $REPLY =~ ^[0-9]+$ ]] || fail "no peak RSS for $label (got '$REPLY')"
  rss_kb=$REPLY
  [[ -s $output ]] || fail "$label wrote an empty result"
  records=$(wc -l <"$output")
  # Each timed run overwrites the result of the run before, as a user runs it again: emptying
  # that result (66 MB for the 1 GB table) is part of the time.
  timed_runs "$size" run_checked "$label" "$@" "$input" "$output" "${block_argument:-$intervals}"
}

# timed_runs SIZE COMMAND...: runs the command $runs times; sets mbps_tenths from the median.
timed_runs() {
  local size=$1 i start
  shift
  local -a times=()
  for ((i = 0; i < runs; i++)); do
    now_ns
    start=$REPLY
    "$@"
    now_ns
    times+=($((REPLY - start)))
  done
  median "${times[@]}"
  ((REPLY > 0)) || REPLY=1
  mbps_tenths=$((size * 10000 / REPLY))
}

read_to_null() { cat "$1" >/dev/null; }

# measure_cat INPUT: the timed runs of `cat INPUT > /dev/null`, after one warm-up. Sets mbps_tenths.
measure_cat() {
  read_to_null "$1"
  timed_runs "$(stat -c %s "$1")" read_to_null "$1"
}

cpu=unknown
if [[ -r /proc/cpuinfo ]]; then
  while IFS=: read -r key value; do
    if [[ $key == model\ name* ]]; then cpu=${value# }; break; fi
  done </proc/cpuinfo
fi

rows=()
for table in $tables; do
  [[ $table =~ ^([0-9]+[kKmMgGrR]?):([0-9]+)$ ]] || fail "table '$table' is not SIZE:COLUMNS"
  size_arg=${BASH_REMATCH[1]}
  columns=${BASH_REMATCH[2]}
  input=$work/table.txt
  echo "run_benchmark: table $size_arg with $columns columns"
  run_checked generate_table "$generator" "$input" "$size_arg" "$columns"
  bytes=$(stat -c %s "$input")

  measure fscanf_reference "$input" "$work/reference.out" "$reference"
  r_mbps=$mbps_tenths r_rss=$rss_kb r_records=$records
  ((r_mbps > 0)) || r_mbps=1
  tenths $((bytes / 100000)); size_mb=$REPLY
  for threads in $thread_counts; do
    # "all": the program's own count, as a user runs it (every processor, one left to the
    # writing thread beyond eight).
    if [[ $threads == all ]]; then threads=default; thread_option=(); else thread_option=(--threads "$threads"); fi
    measure "stepavg --threads $threads" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}"
    [[ $records -eq $r_records ]] ||
      fail "stepavg on $threads threads wrote $records lines, the reference $r_records, for table $size_arg:$columns"
    tenths $((mbps_tenths * 10 / r_mbps)); ratio="${REPLY}x"
    tenths "$mbps_tenths"; s_text=$REPLY
    tenths $((rss_kb * 10 / 1024)); s_rss_text=$REPLY
    rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "stepavg, $threads threads" "$s_text" "$s_rss_text" "$ratio")")
    # Day blocks, sums, extremes, deviations, the CSV form, several statistics of a column and medians, on
    # one thread and on all, beside the 24-row means.
    if [[ $threads == 1 || $threads == default ]]; then
      for mode in day sum min max std csv mean,min,max median; do
        case $mode in
          day) block_argument=day measure "stepavg day, $threads thr" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}" ;;
          sum|min|max|std) measure "stepavg $mode, $threads thr" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}" --stat "$mode" ;;
          csv) measure "stepavg csv, $threads thr" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}" --format csv ;;
          mean,min,max) measure "stepavg $mode, $threads thr" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}" --format csv --stat "$mode" ;;
          median) block_argument=day measure "stepavg day median, $threads thr" "$input" "$work/stepavg.out" "$stepavg" "${thread_option[@]}" --stat median ;;
        esac
        tenths $((mbps_tenths * 10 / r_mbps)); ratio="${REPLY}x"
        tenths "$mbps_tenths"; s_text=$REPLY
        tenths $((rss_kb * 10 / 1024)); s_rss_text=$REPLY
        rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "stepavg $mode, $threads thr" "$s_text" "$s_rss_text" "$ratio")")
      done
    fi
  done
  # The table compressed, for the tables of 20 columns: one gzip member, BGZF blocks, gzip
  # members of a megabyte joined as cat joins gzip files, one zstd frame and many, xz blocks as xz
  # writes them on several threads; MB/s of the table's own bytes, on one thread and on all, beside the time of
  # the format's fastest tool to inflate it alone.
  if [[ $columns == 20 ]]; then
    for form in gzip bgzf gzip-cat zstd pzstd xz; do
      packed=$work/table.$form
      case $form in
        gzip) command -v gzip >/dev/null && gzip -6 -c "$input" >"$packed" ;;
        bgzf) command -v bgzip >/dev/null && bgzip -@ "$jobs" -c "$input" >"$packed" ;;
        gzip-cat) command -v gzip >/dev/null && split -b 1000000 --filter='gzip -6' "$input" >"$packed" ;;
        zstd) command -v zstd >/dev/null && zstd -q -3 -c "$input" >"$packed" ;;
        pzstd) command -v pzstd >/dev/null && pzstd -q -3 -p "$jobs" -c "$input" >"$packed" ;;
        xz) command -v xz >/dev/null && xz -T "$jobs" -6 -c "$input" >"$packed" ;;
      esac
      [[ -s $packed ]] || continue
      for threads in 1 default; do
        if [[ $threads == default ]]; then thread_option=(); else thread_option=(--threads "$threads"); fi
        table_bytes=$bytes measure "stepavg $form, $threads thr" "$packed" "$work/stepavg.out" "$stepavg" "${thread_option[@]}"
        [[ $records -eq $r_records ]] || fail "stepavg on $form wrote $records lines, the reference $r_records"
        tenths $((mbps_tenths * 10 / r_mbps)); ratio="${REPLY}x"
        tenths "$mbps_tenths"; s_text=$REPLY
        tenths $((rss_kb * 10 / 1024)); s_rss_text=$REPLY
        rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "stepavg $form, $threads thr" "$s_text" "$s_rss_text" "$ratio")")
      done
      inflater=
      case $form in
        gzip | bgzf | gzip-cat) command -v igzip >/dev/null && inflater=igzip || inflater=gzip ;;
        zstd | pzstd) inflater=zstd ;;
        xz) inflater=xz ;;
      esac
      inflate_to_null() { "$inflater" -dc "$1" >/dev/null; }
      inflate_to_null "$packed"
      timed_runs "$bytes" inflate_to_null "$packed"
      tenths "$mbps_tenths"; c_text=$REPLY
      rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "$inflater -dc $form" "$c_text" "" "")")
      # Where the format inflates on many processors, its own tool on all of them: the inflating
      # alone, nothing read, is what the machine allows the run at best.
      parallel_inflater=
      case $form in
        bgzf) parallel_inflater="bgzip -d -@ $processors" ;;
        pzstd) parallel_inflater="pzstd -q -d -p $processors" ;;
        xz) parallel_inflater="xz -d -T $processors" ;;
      esac
      if [[ -n $parallel_inflater ]]; then
        inflate_on_all_to_null() { $parallel_inflater -c "$1" >/dev/null; }
        inflate_on_all_to_null "$packed"
        timed_runs "$bytes" inflate_on_all_to_null "$packed"
        tenths "$mbps_tenths"; c_text=$REPLY
        rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "${parallel_inflater%% *} -d, $processors thr" "$c_text" "" "")")
      fi
      rm -f "$packed"
    done
  fi
  tenths "$r_mbps"; r_text=$REPLY
  tenths $((r_rss * 10 / 1024)); r_rss_text=$REPLY
  rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" fscanf_reference "$r_text" "$r_rss_text" "")")
  measure_cat "$input"
  tenths "$mbps_tenths"; c_text=$REPLY
  rows+=("$(printf '%10s  %7s  %-28s  %9s  %14s  %8s' "$size_mb" "$columns" "cat (the limit)" "$c_text" "" "")")
  rm -f "$input" "$work/stepavg.out" "$work/reference.out"
done

echo
echo "stepavg $intervals-row blocks (and day blocks, 24-row sums, minima, maxima and deviations, the CSV form, mean,min,max in CSV, day medians, compressed in-files), all counts detected; median of $runs timed run(s) after one warm-up"
echo "cpu: $cpu; peak RSS from $rss_source"
printf '%10s  %7s  %-28s  %9s  %14s  %8s\n' "input (MB)" columns program "MB/s" "peak RSS (MiB)" "speed"
for row in "${rows[@]}"; do echo "$row"; done
