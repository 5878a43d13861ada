#!/usr/bin/env python3
"""Write examples/hourly.txt: one year of synthetic hourly station data.

The table has the layout that stepavg reads: three free-text header lines,
then one row per hour with the fields

    year month day hour temperature precipitation discharge

separated by blanks, LF line ends.  The hour runs from 1 to 24 and names the
end of the hour, so hour 24 closes the day it is dated with.  Missing values
are written -9999.  The logger was out for a month in summer: the rows from
14 June, hour 11, to 13 July, hour 16, are not in the table (702 rows, not
whole days), so that blocks of 24 rows no longer are calendar days after it
while blocks by the calendar (stepavg ... day) still are.

The numbers are made up (an annual and a daily temperature cycle, a simple
wet/dry rain chain, a linear reservoir for the discharge) from a fixed seed,
so the file is the same on every run.  Only the standard library is used.

Usage: python3 examples/make_hourly_table.py [output path]
       (default: hourly.txt beside this script)
"""

import datetime
import math
import os
import random
import sys

YEAR = 2001
SEED = 20010101
MISSING = -9999

HEADER = (
    "Synthetic hourly series 2001, example input for stepavg"
    " (missing values: -9999)",
    "Station: Example Creek at Millbrook, catchment 42.0 km2;"
    " hour = end of hour, 1..24",
    "year month day hour temperature_degC precipitation_mm discharge_m3s",
)


def hours_of_year(year):
    """Yield (date, hour) for every hour of the year, hour 1..24."""
    day = datetime.date(year, 1, 1)
    while day.year == year:
        for hour in range(1, 25):
            yield day, hour
        day += datetime.timedelta(days=1)


def exponential(rng, mean):
    # Inverse transform: only rng.random(), whose sequence is stable.
    return -mean * math.log(1.0 - rng.random())


def normal(rng):
    # Box-Muller, again built on rng.random() alone.
    u1 = 1.0 - rng.random()
    u2 = rng.random()
    return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)


def generate(rng):
    rows = []
    temp_noise = 0.0
    wet = False
    storage = 60.0  # mm of water in the slow (ground water) reservoir
    quick = 0.0     # mm of water in the fast (surface runoff) reservoir
    for day, hour in hours_of_year(YEAR):
        doy = day.timetuple().tm_yday
        season = math.sin(2.0 * math.pi * (doy - 110) / 365.0)  # -1 winter, +1 summer

        # Air temperature: annual cycle, daily cycle (warmest at 15 h,
        # larger in summer), slowly varying weather noise.
        temp_noise = 0.97 * temp_noise + 0.45 * normal(rng)
        daily_amp = 3.0 + 2.5 * (season + 1.0) / 2.0
        temp = (8.5 + 9.5 * season
                + daily_amp * math.cos(2.0 * math.pi * (hour - 15) / 24.0)
                + temp_noise)

        # Precipitation: two-state chain, more showers on summer afternoons.
        afternoon = max(0.0, math.cos(2.0 * math.pi * (hour - 16) / 24.0))
        p_start = 0.025 + 0.02 * afternoon * max(season, 0.0)
        p_stay = 0.78
        wet = rng.random() < (p_stay if wet else p_start)
        precip = exponential(rng, 0.9 + 0.8 * max(season, 0.0)) if wet else 0.0
        if temp < 0.0:
            precip *= 0.6  # snow gauges catch less

        # Discharge: a fast and a slow linear reservoir plus base flow, with
        # a small daily swing from evapotranspiration in the warm season.
        quick += 0.35 * precip
        storage += 0.65 * precip
        outflow = quick / 10.0 + storage / 240.0  # mm per hour
        quick -= quick / 10.0
        storage -= storage / 240.0
        evap_swing = 1.0 - 0.04 * max(season, 0.0) * math.cos(
            2.0 * math.pi * (hour - 16) / 24.0)
        area_km2 = 42.0
        discharge = (0.35 + outflow * area_km2 / 3.6) * evap_swing  # m3/s

        rows.append([day.year, day.month, day.day, hour,
                     round(temp, 1), round(precip, 1), round(discharge, 3)])
    return rows


def punch_gaps(rng, rows):
    """Mark some values missing, as a logger would leave them."""
    index = {(r[1], r[2], r[3]): i for i, r in enumerate(rows)}
    # Single missing readings scattered over the year.
    for column, count in ((4, 7), (5, 3), (6, 4)):
        for _ in range(count):
            rows[rng.randrange(len(rows))][column] = MISSING
    # Temperature sensor out for half a day.
    for hour in range(8, 21):
        rows[index[(3, 10, hour)]][4] = MISSING
    # Gauge out for a whole day: the daily mean of discharge is missing too.
    for hour in range(1, 25):
        rows[index[(8, 20, hour)]][6] = MISSING


# The first and the last hour that the logger lost, (month, day, hour).
GAP_FIRST = (6, 14, 11)
GAP_LAST = (7, 13, 16)


def cut_gap(rows):
    """Leave out the rows of the month that the logger lost."""
    return [r for r in rows if not GAP_FIRST <= (r[1], r[2], r[3]) <= GAP_LAST]


def fmt(value, decimals):
    if value == MISSING:
        return str(MISSING)
    return f"{value:.{decimals}f}"


def write_table(path, rows):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        for line in HEADER:
            out.write(line + "\n")
        for y, m, d, h, temp, precip, discharge in rows:
            out.write(f"{y} {m:2d} {d:2d} {h:2d} {fmt(temp, 1):>7} "
                      f"{fmt(precip, 1):>6} {fmt(discharge, 3):>8}\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "hourly.txt")
    rng = random.Random(SEED)
    rows = generate(rng)
    punch_gaps(rng, rows)
    rows = cut_gap(rows)
    write_table(path, rows)
    print(f"wrote {len(rows)} rows to {path}")


if __name__ == "__main__":
    main()
