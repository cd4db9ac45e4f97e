#!/bin/bash
# KOBRU against OpenFOAM's simpleFoam on the same flume and the same cores,
# run as pairs back to back, the order alternating from pair to pair (KOBRU
# first in odd pairs, OpenFOAM first in even ones), so that a change of the
# machine's load hits both alike. Prints every run and then, per program, the
# min and median of the whole-process wall time, the peak memory and the
# answer: iterations, whether converged, and the section figures of
# kobru_flume (mean and largest x velocity and mean k of the cell column
# upstream of L/2, drop of the mean pressure from L/4 to 3L/4).
#
#   bench/flume/compare_openfoam.sh NX NY NZ [--cores LIST] [--pairs N]
#       [--flume L B H] [--ks KS] [--velocity U] [--start K EPS]
#       [--line "TEXT"]... [--iters N] [--work DIR] [--build DIR]
#
#   --cores LIST   cores of both programs (taskset list, default 0-3); KOBRU
#                  runs F 206 = their count threads, OpenFOAM as many ranks,
#                  one bound to each core
#   --pairs N      pairs of runs (default 5)
#   --start K EPS  start k and epsilon of both; default the start rule of the
#                  user guide (docs/solver-settings.md): the friction
#                  velocity of the rough-channel law u* = U / (5.75
#                  log10(12.2 R / ks)) with R = B H / (B + 2 H), then
#                  k = u*^2 / (2 sqrt(0.09)) and epsilon = u*^2 U / R (g S U)
#   --line TEXT    a control line for KOBRU instead of the user guide's settings
#                  for large cases (repeatable; the G 18 start is added)
#
# KOBRU's wall time is that of the whole kobru_flume process (case writing,
# grid generation, the run, the result write); OpenFOAM's that of the mpirun
# of simpleFoam alone (the start fields read, the run, the result write),
# its blockMesh and decomposePar made once before the pairs and reported
# apart. Peak memory: KOBRU's resident peak; OpenFOAM's the sum of the
# ranks' peaks. Each run line also shows the load average before it: a
# figure taken with more runnable threads than free cores says little.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 64; }

pos=(); cores=0-3; pairs=5; flume=(20 2 0.5); ks=0.01; vel=0.5; k0=""; eps0=""; lines=(); iters=5000
work=""; build=$here/../../build
while [ $# -gt 0 ]; do
    case $1 in
        --cores) cores=$2; shift 2 ;;
        --pairs) pairs=$2; shift 2 ;;
        --flume) flume=("$2" "$3" "$4"); shift 4 ;;
        --ks) ks=$2; shift 2 ;;
        --velocity) vel=$2; shift 2 ;;
        --start) k0=$2; eps0=$3; shift 3 ;;
        --line) lines+=("$2"); shift 2 ;;
        --iters) iters=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h|--help) usage ;;
        -*) usage ;;
        *) pos+=("$1"); shift ;;
    esac
done
[ ${#pos[@]} -eq 3 ] || usage
# Without --work the runs, the OpenFOAM case and the log go to a new folder
# under the temp directory, removed at the end (every line is printed too).
keep=1
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/kobru_compare.XXXXXX")
    keep=0
    trap 'rm -rf "$work"' EXIT
fi
nx=${pos[0]}; ny=${pos[1]}; nz=${pos[2]}
flumeBin=$build/bench/kobru_flume
[ -x "$flumeBin" ] || { echo "no $flumeBin: build the bench first" >&2; exit 1; }
command -v simpleFoam > /dev/null || { echo "simpleFoam not found (Debian package openfoam)" >&2; exit 1; }

# Count the cores of the list (a,b,c-d).
ncores=$(echo "$cores" | tr ',' '\n' | awk -F- '{ n += (NF == 2 ? $2 - $1 + 1 : 1) } END { print n }')

if [ -z "$k0" ]; then
    read -r k0 eps0 <<<"$(awk -v b="${flume[1]}" -v h="${flume[2]}" -v ks="$ks" -v u="$vel" 'BEGIN {
        r = b * h / (b + 2 * h); us = u / (5.75 * log(12.2 * r / ks) / log(10));
        printf "%.3g %.3g\n", us * us / (2 * sqrt(0.09)), us * us * u / r }')"
fi
if [ ${#lines[@]} -eq 0 ]; then
    lines=("K 3 0.9 0.9 0.9 0.2 0.9 0.9" "K 4 2 2 2 4 3 3" "K 5 0 0 0 1 0 0" "F 168 4" "F 541 0")
fi
lines+=("G 18 $vel 0 0 0 $k0 $eps0")
kobruArgs=("$nx" "$ny" "$nz" --flume "${flume[@]}" --ks "$ks" --velocity "$vel" --threads "$ncores" --iters "$iters")
for l in "${lines[@]}"; do kobruArgs+=(--line "$l"); done

mkdir -p "$work"
ofCase=$work/openfoam_${nx}x${ny}x${nz}
kobruCase=$work/kobru_${nx}x${ny}x${nz}
log=$work/compare_${nx}x${ny}x${nz}.txt
: > "$log"
say() { echo "$*" | tee -a "$log"; }

say "flume ${flume[0]} x ${flume[1]} x ${flume[2]} m, ks $ks m, U $vel m/s, $nx x $ny x $nz cells; cores $cores ($ncores);" \
    "start k $k0 epsilon $eps0"
say "KOBRU: kobru_flume ${kobruArgs[*]}"
rm -rf "$ofCase"
"$here/openfoam_flume.sh" "$ofCase" "$nx" "$ny" "$nz" "$ncores" --flume "${flume[@]}" --ks "$ks" --velocity "$vel" \
    --start "$k0" "$eps0" --cores "$cores" --iters "$iters" > /dev/null
# Each rank's peak memory, through /usr/bin/time in front of simpleFoam.
cat > "$ofCase/peak_memory" <<'H'
#!/bin/sh
exec /usr/bin/time -f %M -o "$(dirname "$0")/maxrss.${OMPI_COMM_WORLD_RANK:-0}" "$@"
H
chmod +x "$ofCase/peak_memory"
start=$(date +%s.%N)
(cd "$ofCase" && taskset -c "$cores" ./Allmesh)
say "OpenFOAM: blockMesh and decomposePar once, $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s"
say ""

load() { cut -d' ' -f1 /proc/loadavg; }

runKobru() {  # pair
    local l; l=$(load)
    rm -rf "$kobruCase"
    /usr/bin/time -f "%e %M" -o "$work/kobru.time" taskset -c "$cores" "$flumeBin" "${kobruArgs[@]}" --dir "$kobruCase" \
        > "$work/kobru.out" 2>&1 || true
    local wall mem it conv mv mx dp mk
    read -r wall mem < "$work/kobru.time"
    it=$(sed -n 's/^outer iterations *\([0-9]*\).*/\1/p' "$work/kobru.out")
    conv=$(grep -q "^outer iterations.*(Solution converged)" "$work/kobru.out" && echo yes || echo no)
    mv=$(sed -n 's/^mean velocity mid *\([^ ]*\).*/\1/p' "$work/kobru.out")
    mx=$(sed -n 's/^max velocity mid *\([^ ]*\).*/\1/p' "$work/kobru.out")
    dp=$(sed -n 's/^pressure drop *\([^ ]*\).*/\1/p' "$work/kobru.out")
    mk=$(sed -n 's/^mean k mid *\([^ ]*\).*/\1/p' "$work/kobru.out")
    echo "KOBRU $1 $wall $mem $it $conv $mv $mx $dp $mk $l" >> "$work/runs"
    say "pair $1 KOBRU    wall $wall s, peak $((mem / 1024)) MB, $it iterations, converged $conv," \
        "U $mv, Umax $mx m/s, drop $dp Pa, k $mk; load before $l"
}

runOpenFOAM() {  # pair
    local l; l=$(load)
    rm -rf "$ofCase"/[1-9]* "$ofCase"/processor*/[1-9]* "$ofCase"/maxrss.* "$ofCase"/postProcessing
    /usr/bin/time -f "%e" -o "$work/of.time" env KOBRU_RUN_WRAP="$ofCase/peak_memory" "$ofCase/Allrun" < /dev/null > /dev/null 2>&1 || true
    local wall mem it conv mv mx dp mk f="$ofCase/log.simpleFoam"
    wall=$(tail -1 "$work/of.time")
    mem=$(cat "$ofCase"/maxrss.* 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')
    it=$(sed -n 's/^SIMPLE solution converged in \([0-9]*\) iterations.*/\1/p' "$f" | tail -1)
    if [ -n "$it" ]; then conv=yes; else conv=no; it=$(grep -c "^Time = " "$f" || true); fi
    mv=$(sed -n 's/.*areaAverage(middle) of U = (\([^ ]*\) .*/\1/p' "$f" | tail -1)
    mk=$(sed -n 's/.*areaAverage(middle) of k = \(.*\)/\1/p' "$f" | tail -1)
    mx=$(sed -n 's/.*max(middleMax) of U = (\([^ ]*\) .*/\1/p' "$f" | tail -1)
    dp=$(awk '/areaAverage\(upstream\) of p/ { u = $NF } /areaAverage\(downstream\) of p/ { d = $NF }
              END { if (u != "" && d != "") printf "%.6g", 1000 * (u - d) }' "$f")
    echo "OpenFOAM $1 $wall $mem $it $conv ${mv:--} ${mx:--} ${dp:--} ${mk:--} $l" >> "$work/runs"
    say "pair $1 OpenFOAM wall $wall s, peak $((mem / 1024)) MB, $it iterations, converged $conv," \
        "U ${mv:--}, Umax ${mx:--} m/s, drop ${dp:--} Pa, k ${mk:--}; load before $l"
}

: > "$work/runs"
for ((p = 1; p <= pairs; ++p)); do
    if [ $((p % 2)) -eq 1 ]; then runKobru "$p"; runOpenFOAM "$p"; else runOpenFOAM "$p"; runKobru "$p"; fi
done

say ""
say "| program | cells | cores | runs | wall min (s) | wall median (s) | peak memory (MB) | iterations | converged |" \
    "mean U mid (m/s) | max U mid (m/s) | pressure drop (Pa) | mean k mid (m2/s2) | load before |"
say "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for prog in KOBRU OpenFOAM; do
    awk -v p="$prog" -v cells=$((nx * ny * nz)) -v nc="$ncores" '$1 == p {
            n++; w[n] = $3; m = ($4 > m ? $4 : m); it[$5]++; cv[$6]++
            mv = $7; mx = $8; dp = $9; mk = $10; l = (n == 1 ? $11 : l " " $11) }
        END {
            if (n == 0) exit
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (w[j] < w[i]) { t = w[i]; w[i] = w[j]; w[j] = t }
            med = (n % 2 ? w[(n + 1) / 2] : (w[n / 2] + w[n / 2 + 1]) / 2)
            its = ""; for (k in it) its = its (its == "" ? "" : ", ") k
            cvs = ""; for (k in cv) cvs = cvs (cvs == "" ? "" : ", ") k
            printf "| %s | %d | %d | %d | %.2f | %.2f | %.0f | %s | %s | %s | %s | %s | %s | %s |\n",
                p, cells, nc, n, w[1], med, m / 1024, its, cvs, mv, mx, dp, mk, l
        }' "$work/runs" | tee -a "$log"
done
awk '$1 == "KOBRU" { k[++a] = $3 } $1 == "OpenFOAM" { o[++b] = $3 }
     END {
        if (a == 0 || b == 0) exit
        for (i = 1; i <= a; ++i) for (j = i + 1; j <= a; ++j) if (k[j] < k[i]) { t = k[i]; k[i] = k[j]; k[j] = t }
        for (i = 1; i <= b; ++i) for (j = i + 1; j <= b; ++j) if (o[j] < o[i]) { t = o[i]; o[i] = o[j]; o[j] = t }
        km = (a % 2 ? k[(a + 1) / 2] : (k[a / 2] + k[a / 2 + 1]) / 2)
        om = (b % 2 ? o[(b + 1) / 2] : (o[b / 2] + o[b / 2 + 1]) / 2)
        printf "KOBRU / OpenFOAM wall time: %.2f of the min, %.2f of the median\n", k[1] / o[1], km / om
     }' "$work/runs" | tee -a "$log"
[ "$keep" = 0 ] || echo "(all lines in $log)"
