#!/usr/bin/env bash
# The worked example of the README and of examples/README.md against what the program really
# prints and writes for examples/hourly.txt: every console line but the dots, and the first and
# last lines of the result, must stand in both as an indented line, byte for byte (tabs and
# trailing blanks included, CR LF read as a line end).
#
# Usage: tests/docs/readme_example_test.sh STEPAVG_BINARY SOURCE_DIR
set -euo pipefail
stepavg=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "readme_example_test: FAIL: $*" >&2
  failed=1
}

(cd "$source_dir" && "$stepavg" examples/hourly.txt "$work/daily.txt" 24) | tr -d '\r' >"$work/console.txt"
# The line of the README's block, indented by four blanks.
shown_in() {
  grep -qxF -- "    $2" "$1" || fail "$(basename "$1") does not show the line \"$2\""
}
while IFS= read -r line; do
  [[ -z $line || $line =~ ^\.+$ ]] && continue
  shown_in "$source_dir/README.md" "$line"
  shown_in "$source_dir/examples/README.md" "$line"
done <"$work/console.txt"

tr -d '\r' <"$work/daily.txt" >"$work/daily_lf.txt"
{ head -n 5 "$work/daily_lf.txt"; tail -n 2 "$work/daily_lf.txt"; } >"$work/shown.txt"
while IFS= read -r line; do
  shown_in "$source_dir/README.md" "$line"
  # The example's own README runs the installed table: its title names that path.
  [[ $line == "mean values ("* ]] && line=${line/examples\/hourly.txt//usr/share/doc/stepavg/examples/hourly.txt}
  shown_in "$source_dir/examples/README.md" "$line"
done <"$work/shown.txt"
exit $failed
