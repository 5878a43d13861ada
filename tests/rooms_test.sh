#!/usr/bin/env bash
# The rooms of src/ stand on each other in one order, the platform at the bottom: a file may
# include files of its own room and of the rooms below it, never of one above. The parallel
# averaging is the averaging room's own business: of the rest of src/, only the averaging
# entry point names it.
#
# Usage: tests/rooms_test.sh SRC_DIR
set -euo pipefail
src=${1:?usage: rooms_test.sh SRC_DIR}
cd "$src"

rooms=(platform common reading writing layout_detection averaging run_control)
rank_of() {
  local k
  for k in "${!rooms[@]}"; do
    [[ ${rooms[$k]} == "$1" ]] && { echo "$k"; return; }
  done
  echo -1
}

failures=0
while IFS= read -r file; do
  room=${file%%/*}
  rank=$(rank_of "$room")
  if [[ $rank -lt 0 ]]; then
    echo "rooms: $file is in no known room" >&2
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r included; do
    target=${included%%/*}
    target_rank=$(rank_of "$target")
    if [[ $target_rank -gt $rank ]]; then
      echo "rooms: $file includes $included, of a room above its own" >&2
      failures=$((failures + 1))
    fi
    if [[ $included == averaging/parallel/* && $file != averaging/parallel/* && $file != averaging/averaging.* ]]; then
      echo "rooms: $file includes $included: only the averaging entry point names the parallel averaging" >&2
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.[ch]pp' | sed 's#^\./##' | sort)

if [[ $failures -gt 0 ]]; then
  echo "rooms: $failures includes against the order ${rooms[*]}" >&2
  exit 1
fi
echo "rooms: every include stands on its own room or one below"
