#!/bin/bash
# Outer iterations to "Solution converged" of KOBRU, with the user guide's settings
# for large cases and its start rule, on flumes of several sections (B/h 2 to
# 12, h/ks 8 to 100), and with --openfoam those of OpenFOAM's simpleFoam on
# the same flumes (bench/flume/openfoam_flume.sh, the same start). Iteration
# counts do not depend on the machine's load, so this runs on a busy machine;
# KOBRU on one thread is the same to the bit from run to run.
#
#   bench/flume/iterations.sh [--cores LIST] [--threads T] [--openfoam PROCS]
#       [--line "TEXT"]... [--rest] [--only NAME] [--work DIR] [--build DIR]
#
#   --cores LIST     cores to pin the runs to (default 0)
#   --threads T      KOBRU's F 206 (default 1)
#   --openfoam P     also run OpenFOAM with P ranks (with
#                    OMPI_MCA_mpi_yield_when_idle=1, for a busy machine)
#   --line TEXT      KOBRU control lines instead of the user guide's settings
#   --rest           KOBRU starts from rest (no G 18; OpenFOAM keeps its start)
#   --only NAME      one flume of the table
#   --work DIR       the folder of the runs (default: a new one under the
#                    temp directory, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cores=0; threads=1; ofprocs=0; lines=(); only=""; rest=0
work=""; build=$here/../../build
while [ $# -gt 0 ]; do
    case $1 in
        --cores) cores=$2; shift 2 ;;
        --threads) threads=$2; shift 2 ;;
        --openfoam) ofprocs=$2; shift 2 ;;
        --line) lines+=("$2"); shift 2 ;;
        --rest) rest=1; shift ;;
        --only) only=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 64 ;;
    esac
done
[ ${#lines[@]} -gt 0 ] || lines=("K 3 0.9 0.9 0.9 0.2 0.9 0.9" "K 4 2 2 2 4 3 3" "K 5 0 0 0 1 0 0" "F 168 4" "F 541 0")
# Without --work the runs go to a new folder under the temp directory, removed
# at the end; each run's case is removed as soon as its figures are read.
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/kobru_iterations.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# name  L B H  ks  U  NX NY NZ
flumes="benchmark 20 2 0.5 0.01 0.5 200 40 10
wide 20 2 0.25 0.01 0.5 200 40 10
narrow 20 1 0.5 0.01 0.5 200 20 20
rough 20 3 0.25 0.03125 0.5 200 40 10
fast 20 4 0.4 0.004 1.0 200 40 10"

echo "| flume | L x B x H (m) | ks (m) | U (m/s) | B/h | h/ks | cells | start k, epsilon | KOBRU iterations |" \
     "pressure drop (Pa) | OpenFOAM iterations |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
while read -r name len wid dep ks vel nx ny nz; do
    [ -z "$only" ] || [ "$only" = "$name" ] || continue
    read -r k0 eps0 <<<"$(awk -v b="$wid" -v h="$dep" -v ks="$ks" -v u="$vel" 'BEGIN {
        r = b * h / (b + 2 * h); us = u / (5.75 * log(12.2 * r / ks) / log(10));
        printf "%.3g %.3g\n", us * us / (2 * sqrt(0.09)), us * us * u / r }')"
    args=("$nx" "$ny" "$nz" --flume "$len" "$wid" "$dep" --ks "$ks" --velocity "$vel" --threads "$threads"
          --dir "$work/kobru_$name")
    start=("G 18 $vel 0 0 0 $k0 $eps0")
    [ "$rest" = 0 ] || start=()
    for l in "${lines[@]}" "${start[@]}"; do args+=(--line "$l"); done
    out=$(taskset -c "$cores" "$build/bench/kobru_flume" "${args[@]}" < /dev/null)
    it=$(echo "$out" | sed -n 's/^outer iterations *//p')
    dp=$(echo "$out" | sed -n 's/^pressure drop *\([^ ]*\).*/\1/p')
    rm -rf "$work/kobru_$name"
    of="-"
    if [ "$ofprocs" -gt 0 ]; then
        "$here/openfoam_flume.sh" "$work/openfoam_$name" "$nx" "$ny" "$nz" "$ofprocs" --flume "$len" "$wid" "$dep" \
            --ks "$ks" --velocity "$vel" --start "$k0" "$eps0" --cores "$cores" --iters 1500 > /dev/null
        OMPI_MCA_mpi_yield_when_idle=1 "$work/openfoam_$name/Allrun" < /dev/null > /dev/null 2>&1 || true
        of=$(sed -n 's/^SIMPLE solution converged in \([0-9]*\) iterations.*/\1/p' "$work/openfoam_$name/log.simpleFoam" |
             tail -1)
        if [ -z "$of" ]; then
            n=$(grep -c '^Time = ' "$work/openfoam_$name/log.simpleFoam" || true)
            if grep -q 'Floating point exception' "$work/openfoam_$name/log.simpleFoam"; then
                of="diverged at $n"
            else
                of="not converged in $n"
            fi
        fi
        rm -rf "$work/openfoam_$name"
    fi
    echo "| $name | $len x $wid x $dep | $ks | $vel | $(awk -v b="$wid" -v h="$dep" 'BEGIN { print b / h }') |" \
         "$(awk -v h="$dep" -v k="$ks" 'BEGIN { print h / k }') | $((nx * ny * nz)) | $k0, $eps0 | $it | $dp | $of |"
done <<<"$flumes"
