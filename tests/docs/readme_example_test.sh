#!/usr/bin/env bash
# The worked example of the README and of examples/README.md against what the program really
# prints and writes for examples/hourly.txt: every console line but the dots, and the first and
# last lines of the result, must stand in both as an indented line, byte for byte (tabs and
# trailing blanks included, CR LF read as a line end). And every block of the README that
# begins with a command on the example table, "    $ stepavg ... examples/hourly.txt ...",
# shows lines of what that command really prints (standard output and standard error), in
# their order, one right after the other except where a line "..." stands between them.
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
# The blocks of the README that begin with "    $ stepavg" and name the example table.
mkdir "$work/run" "$work/run/examples"
cp "$source_dir/examples/hourly.txt" "$work/run/examples/"
blocks=0
checked_block() {
  local command=$1 shown=$2
  local words
  read -r -a words <<<"${command#stepavg }"
  (cd "$work/run" && "$stepavg" "${words[@]}") 2>&1 | tr -d '\r' >"$work/printed.txt" || true
  # Each shown line must come after the one before it: right after it, or anywhere after a "...".
  local at=0 gap=1 line found
  while IFS= read -r line; do
    if [[ $line == ... ]]; then
      gap=1
      continue
    fi
    found=$(tail -n "+$((at + 1))" "$work/printed.txt" | grep -nxF -m 1 -- "$line" | cut -d: -f1 || true)
    if [[ -z $found || ($gap -eq 0 && $found -ne 1) ]]; then
      fail "README.md: \"$command\" does not print the line \"$line\" where the README shows it"
      return
    fi
    at=$((at + found))
    gap=0
  done <"$shown"
}
command=
: >"$work/block.txt"
while IFS= read -r line; do
  if [[ -n $command && $line == "    "* && $line != "    \$ "* ]]; then
    printf '%s\n' "${line#    }" >>"$work/block.txt"
    continue
  fi
  if [[ -n $command ]]; then
    checked_block "$command" "$work/block.txt"
    blocks=$((blocks + 1))
    command=
    : >"$work/block.txt"
  fi
  if [[ $line == "    \$ stepavg "*examples/hourly.txt* && $line != *[\;\|\<\>]* ]]; then
    command=${line#    \$ }
  fi
done < <(cat "$source_dir/README.md"; echo)
[[ $blocks -ge 5 ]] || fail "README.md: $blocks blocks of commands on the example table, not the 5 or more expected"
exit $failed
