#!/usr/bin/env bash
# Averages examples/hourly.txt to daily means with stepavg (day blocks, which
# keep to the days across the table's gap) and plots one
# column, the hourly values against the daily means, into a PNG picture.
#
# Usage: docs/plot_example.sh [STEPAVG [PNG]]
#   STEPAVG  the stepavg binary to run (default: build/stepavg in the repo)
#   PNG      the picture to write    (default: docs/example.png in the repo)
#
# Needs gnuplot (on Debian: apt-get install gnuplot-nox).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
stepavg=${1:-$root/build/stepavg}
png=${2:-$here/example.png}

# The value column to plot: 1 = air temperature, 2 = precipitation,
# 3 = discharge (the fields after year, month, day and hour).
column=1
label="air temperature (°C)"

input=$root/examples/hourly.txt

if [[ ! -x $stepavg ]]; then
  echo "plot_example.sh: no stepavg binary at $stepavg (build it first)" >&2
  exit 1
fi
command -v gnuplot >/dev/null || {
  echo "plot_example.sh: gnuplot not found" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$stepavg" "$input" "$tmp/daily.txt" day >"$tmp/console.txt" || {
  rc=$?
  cat "$tmp/console.txt" >&2
  echo "plot_example.sh: stepavg failed with exit code $rc" >&2
  exit 1
}

field=$((column + 4))

# Hourly values: every line that begins with a number is a data row.
# Written as "YYYY-MM-DD hour value"; the hour (1..24) is the end of the
# hour.  A missing value (-998 or less) is left out and written as an empty
# line instead, so that the plotted line shows a gap there.
awk -v f="$field" '
  $1 ~ /^[0-9]+$/ && NF >= f {
    # A row that does not follow the hour before (the table'"'"'s gap) breaks the line too.
    if (NR > 1 && $4 != last + 1 && !($4 == 1 && last == 24)) print ""
    last = $4
    if ($f + 0 > -998) printf "%04d-%02d-%02d %d %s\n", $1, $2, $3, $4, $f
    else print ""
  }' "$input" >"$tmp/hourly.dat"

# Daily means: tab-separated with CR LF line ends.  The header rows (the
# first begins with the title text) and the closing record 0 0 0 0 are
# skipped; a day without a valid value (-9999) becomes a gap.
awk -F '\t' -v f="$field" '
  { sub(/\r$/, "") }
  $1 ~ /^[0-9]+$/ && !($1 == 0 && $2 == 0 && $3 == 0 && $4 == 0) && NF >= f {
    # A day that does not follow the day before (the gap) breaks the line.
    if (last != "" && $3 != last + 1 && $3 != 1) print ""
    last = $3
    if ($f + 0 > -998) printf "%04d-%02d-%02d %d %s\n", $1, $2, $3, $4, $f
    else print ""
  }' "$tmp/daily.txt" >"$tmp/daily.dat"

if [[ ! -s $tmp/hourly.dat || ! -s $tmp/daily.dat ]]; then
  echo "plot_example.sh: nothing to plot" >&2
  exit 1
fi

if gnuplot -e 'set terminal' 2>&1 | grep -q pngcairo; then
  terminal="pngcairo size 1200,800 font 'Sans,11'"
else
  terminal="png size 1200,800"
fi

gnuplot <<EOF
set terminal $terminal
set output '$png'
set datafile separator whitespace
set xdata time
set timefmt '%Y-%m-%d'
set ylabel '$label'
set grid
set key top left box opaque
# A row dated with hour h covers the hour that ends at h.
hourly_t(c) = timecolumn(1, '%Y-%m-%d') + (column(2) - 0.5) * 3600
# A daily mean, dated with hour 24, is drawn at the middle of its day.
daily_t(c) = timecolumn(1, '%Y-%m-%d') + (column(2) - 12) * 3600
set multiplot layout 2,1 title 'examples/hourly.txt: hourly values and daily means written by stepavg (day blocks)'
set format x '%b'
set xlabel 'date (2001)'
plot '$tmp/hourly.dat' using (hourly_t(0)):3 with lines lc rgb '#9ecae1' lw 1 title 'hourly values', \
     '$tmp/daily.dat' using (daily_t(0)):3 with lines lc rgb '#08519c' lw 2 title 'daily means'
set format x '%d %b'
set xlabel 'date (2001), March in detail'
set xrange ['2001-03-01':'2001-04-01']
plot '$tmp/hourly.dat' using (hourly_t(0)):3 with lines lc rgb '#6baed6' lw 1 title 'hourly values (gaps: missing)', \
     '$tmp/daily.dat' using (daily_t(0)):3 with linespoints pt 7 ps 0.8 lc rgb '#08519c' lw 2 title 'daily means'
unset multiplot
EOF

echo "wrote $png"
