#!/usr/bin/env bash
# A SLURM job array that averages a list of tables with docs/average_many.sh, a share of the
# list per array task and the task's processors at a time.
#
# Usage, from the top folder of the checkout (or with AVERAGE_MANY naming the script), with
# LIST naming one table per line, on a file system that every node sees:
#
#   sbatch --array=0-9 --cpus-per-task=16 docs/average_many.sbatch LIST daily 24
#
# Task K of N takes the lines K+1, K+1+N, K+1+2N, ... of LIST. Each task keeps the logs in
# OUT_DIR/logs, as average_many.sh does, lists its failed files in OUT_DIR/failed.K.txt and
# ends with 1 when there are any (sacct shows the task FAILED). STEPAVG names the program
# when stepavg is not on the nodes' PATH.
#SBATCH --job-name=stepavg
#SBATCH --output=stepavg-%A_%a.out
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: sbatch --array=0-K [--cpus-per-task=C] average_many.sbatch LIST OUT_DIR INTERVALS" >&2
  exit 2
fi
list=$1
out=$2
intervals=$3
: "${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array}"
if ! grep -q . "$list"; then
  echo "average_many.sbatch: no file named in $list" >&2
  exit 2
fi
part=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
parts=${SLURM_ARRAY_TASK_COUNT:-1}
# sbatch runs a copy of this script, so the one beside it is found from the submit folder.
many=${AVERAGE_MANY:-${SLURM_SUBMIT_DIR:-.}/docs/average_many.sh}

share=$(mktemp)
trap 'rm -f "$share"' EXIT
awk -v part="$part" -v parts="$parts" 'NF > 0 && n++ % parts == part' "$list" >"$share"
if [[ ! -s $share ]]; then
  echo "average_many.sbatch: task $part of $parts has no file to average"
  exit 0
fi
JOBS=${SLURM_CPUS_PER_TASK:-1} FAILED=$out/failed.$part.txt "$many" "$out" "$intervals" <"$share"
