#!/bin/bash
# The steady surface methods that converge, each carried on for 20,000
# iterations with its verdict held and continued twice from its own
# koosurf.t and result.end, on three reaches of our own (the first three of
# tests/surface/test_surface_methods_flume.cpp). One line per row: how the
# run ended, the largest move of a wet grid point over the 20,000 further
# iterations, and over each continuation.
#   bench/surface/method_table.sh [build/bench/kobru_surface_settle]
settle=${1:-build/bench/kobru_surface_settle}
reaches=(
  "Flume40|--reach 40 2 --columns 16 2 --layers 5 --slope 0.002 --start-slope 0 --q 0.5 --depth 0.4"
  "Reach60|--reach 60 4 --columns 12 4 --layers 4 --slope 0.001 --start-slope 0.0025 --q 1.2 --depth 0.5"
  "Steep25|--reach 25 1 --columns 10 2 --layers 4 --slope 0.004 --start-slope 0 --q 0.15 --depth 0.25"
)
rows=(
  "F 36 0|F 36 0"
  "F 36 0, F 323 1|F 36 0|F 323 1"
  "F 36 2|F 36 2"
  "F 36 2, F 323 1|F 36 2|F 323 1"
  "F 148 0.05|F 36 0|F 148 0.05"
  "F 148 0.05, F 323 1|F 36 0|F 148 0.05|F 323 1"
  "F 132 0.6|F 36 0|F 132 0.6"
  "F 132 0.6, F 323 1|F 36 0|F 132 0.6|F 323 1"
  "F 132 1|F 36 0|F 132 1"
  "F 132 1, F 323 1|F 36 0|F 132 1|F 323 1"
)
for reach in "${reaches[@]}"; do
  name=${reach%%|*}; geometry=${reach#*|}
  for row in "${rows[@]}"; do
    IFS='|' read -r -a parts <<< "$row"
    label=${parts[0]}; lines=("${parts[@]:1}")
    # shellcheck disable=SC2086
    out=$("$settle" $geometry --strickler 35 --more 20000 --restarts 2 "${lines[@]}" 2>&1)
    ended=$(echo "$out" | grep -m1 '^run: ' | sed 's/, inlet level.*//; s/^run: //')
    moves=$(echo "$out" | grep 'wet grid points moved by at most' | sed 's/.*at most \([0-9.]*\) m.*/\1/' | tr '\n' ' ')
    printf '%-8s %-22s %-32s moved (m): carried %s\n' "$name" "$label" "$ended" "$moves"
  done
done
