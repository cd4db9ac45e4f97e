#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into tests/fuzz/seeds/<target>/:
# the case files of examples/ and tests/regressions/ (with the digit that picks
# the target's frame in front, fuzz_case.h), a few small files of each kind
# the other folders lack, and the saved grid and restart files a short run of
# the fuzz flume writes (with kobru_run, the first argument; default
# build/kobru_run). The seeds are kept in the tree: CI replays them.
#
#   tests/fuzz/make_seeds.sh [path/to/kobru_run]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kobru_run=$(realpath "${1:-$root/build/kobru_run}")
seeds=$here/seeds
rm -rf "$seeds"

# seed <target> <frame digit or -> <name> <file or - for stdin>
seed() {
  local dir=$seeds/$1 out
  mkdir -p "$dir"
  out=$dir/$3
  if [ "$2" != "-" ]; then printf '%s' "$2" > "$out"; else : > "$out"; fi
  if [ "$4" = "-" ]; then cat >> "$out"; else cat "$4" >> "$out"; fi
}

# The case files of the examples and of the damaged cases, one seed per
# distinct file.
for folder in "$root"/examples/* "$root"/tests/regressions/*; do
  [ -d "$folder" ] || continue
  name=$(basename "$folder")
  [ -f "$folder/control" ] && seed control - "$name" "$folder/control"
  if [ -f "$folder/koosurf" ]; then
    seed koosurf 0 "$name.grid" "$folder/koosurf"
    seed koosurf 1 "$name.sediment" "$folder/koosurf"
  fi
  [ -f "$folder/geodata" ] && seed geodata 0 "$name" "$folder/geodata"
  [ -f "$folder/inspace" ] && seed boundary 1 "$name" "$folder/inspace"
  [ -f "$folder/fracres" ] && seed restart 2 "$name" "$folder/fracres"
  [ -f "$folder/result" ] && seed restart 4 "$name" "$folder/result"
  [ -f "$folder/cohesion" ] && seed sediment_files 0 "$name" "$folder/cohesion"
  true
done
for target in control koosurf; do
  # The regressions share their flume: keep each distinct file once.
  declare -A seen=()
  for f in "$seeds/$target"/*; do
    sum=$(md5sum < "$f" | cut -c1-32)
    if [ -n "${seen[$sum]:-}" ]; then rm "$f"; else seen[$sum]=1; fi
  done
  unset seen
done

# Small files of the kinds no case folder holds.
seed geodata 1 levels - <<'T'
E 0 0 0.2
E 100 10 0.1
E 50 5 0.0
T
seed timei 0 levels - <<'T'
H 0 1.0 0.9
H 10 1.1 0.9
O 5 2
T
seed timei 1 sediment - <<'T'
I 0 1 2 3 4  11 12 13 21 22 23  5 6 7  800
J 10 0 0 3 4 2  31 32 33 41 42 43  900
N 20 4  1 2 3 4 5 6 7 8 9  8.5  1 2 3  0.1 0.2  700 15
D 0 1 2 3 4 5 6 7 8 9 5.5
Q 10 9 8 7 6 5 4 3 2 1
M 0 5 1 2 3
C 0 .1 .2 .3 .4 .5 .6
T
seed boundary 0 inflow - <<'T'
D 0 0 1 2 3 4 5
D 10 3 1.5 2.5 3.5 4.5 5.5
D 499 49 -1 -2 -3 -4 -5
T
seed boundary 2 cyclic - <<'T'
1 0.5 0.01 0.001
2 0.6 0.02 0.002
3 0.7 0.03 0.003
4 0.8 0.04 0.004
5 0.9 0.05 0.005
T
seed sediment_files 1 tracer - <<'T'
Stones
P 5.1 0.5 0
P 7.99 1.5 0
P 30 1 0
T
seed sediment_files 2 bagger - <<'T'
T 0 100 N 2 2 2 2 Z 1 F 0.5 0.5
T
seed sediment_files 3 vegdata - <<'T'
V 4 2 0 1 2 3 9 9 9 9
V 2 2 0.5 0.75 1.75 3.0 10 20 30 40
V 3 2 -1 0 0.5 1.25 5 6 7 8
T
seed point_files 0 points - <<'T'
M 10.5 2.5
N 20 3.0 -0.015
C
T 60 30.0 2.5
M 1.0E+01 .5
T
seed point_files 1 solid - <<'T'
solid block
 facet normal 0 0 1
  outer loop
   vertex 5.0 1.0 0.8
   vertex 25.0 1.0 0.8
   vertex 25.0 4.0 0.8
  endloop
 endfacet
 facet normal 0 0 -1
  outer loop
   vertex 5.0 1.0 0.2
   vertex 25.0 4.0 0.2
   vertex 25.0 1.0 0.2
  endloop
 endfacet
endsolid block
T
seed point_files 2 weir - <<'T'
10 1 0.5 10 1 0.9
12 1 0.5 12 1 0.9
12 4 0.5 12 4 0.9
10 4 0.5 10 4 0.9
T

# The saved grid and the restart files a short run of the fuzz flume writes
# (the control files of flume_controls.h).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
water='T   Fuzzed case
G 1 13 8 5 1
W 1 50 1.0 1.0
F 65 1000 2000 2000 10 10
K 1 2 1
F 64 11
F 314 1 1
F 237 1 1.0
F 237 2 1.0
'
sediment="${water}F 33 1.0 2
F 37 1
S 1 0.0005 0.06
N 0 1 1.0
"
run_flume() {  # <folder> <control>
  mkdir -p "$1"
  printf '%s' "$2" > "$1/control"
  cp "$root/tests/regressions/cohesion_column_outside_grid/koosurf" "$1/koosurf"  # the fuzz flume's
  (cd "$1" && "$kobru_run" > /dev/null) || true
}
run_flume "$work/w" "${water}F 50 1
F 2 YWEH
"
run_flume "$work/s" "${sediment}F 2 YSFH
"
seed unstruc 0 water "$work/w/unstruc"
seed unstruc 1 sediment "$work/s/unstruc"
seed restart 0 compres "$work/w/compres"
seed restart 1 con2res "$work/s/con2res.new"
seed restart 3 bedres "$work/s/bedres.t"
seed restart 4 result "$work/s/result.end"

# The files read with the saved grid (fuzz_grid_files.cpp), in the layouts of
# the fuzz flume: its grid points, lowest beds 2 m below its bed, roughness,
# the volume fractions of its cells (as many as the water run's grid has),
# groundwater levels and bed points.
flume=$root/tests/regressions/cohesion_column_outside_grid/koosurf
seed grid_files 0 koordina "$flume"
awk '{print $1, $2, $3, $4, $5 - 2}' "$flume" | seed grid_files 1 koomin -
awk '{print $1, $2, $3, $4, $5 - 2, $6}' "$flume" | seed grid_files 2 koomink -
seed grid_files 3 bedrough - <<'T'
B 2 2 0.05
B 3 4 0.1
B 10 5 0.02
T
cells=$(sed -n 's/^End Unstructure \([0-9]*\) cells$/\1/p' "$work/w/ravavu" | tail -1)
{
  printf 'FoamFile\n{\n    object alpha1;\n}\ninternalField nonuniform List<scalar>\n%s\n(\n' "$cells"
  for ((c = 1; c <= cells; ++c)); do if ((c % 4 == 0)); then echo 0; else echo 1; fi; done
  printf ')\n;\n'
} | seed grid_files 4 alpha1 -
seed grid_files 5 wlinit - <<'T'
3 4 0.5
3 11 -0.2
8 12 0.25
T
seed grid_files 6 geodata - <<'T'
E 0 0 0.2
E 100 10 -0.1
E 50 5 0.0
T
echo "seeds: $(find "$seeds" -type f | wc -l) files in $seeds"
