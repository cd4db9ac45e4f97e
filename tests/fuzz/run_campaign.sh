#!/usr/bin/env bash
# A fuzz campaign of the case-file targets (README.md): builds them with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of
# their own, then runs each target for the given seconds, at most <jobs>
# targets at a time (one process each), from the seeds in seeds/<target> and
# the kept inputs in regressions/<target>.
#
#   tests/fuzz/run_campaign.sh [-t seconds] [-j jobs] [-o folder] [-s] [target ...]
#
# Defaults: 1800 seconds per target, 4 at a time, every target, the folder
# fuzz-campaign/ of the checkout. In the folder: corpus/<target> (the corpus
# grown, kept for the next campaign), findings/<target> (the inputs that
# crashed, hit the timeout or the memory limit, or ended the process),
# logs/<target>/run-<n>.log (libFuzzer's log of each start; its "#N ... cov:
# ... ft: ... corp: ..." lines give the runs, coverage and corpus size) and
# summary.txt (those figures per target; `run_campaign.sh -s` prints them
# again, also while the campaign runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=1800
jobs=4
out=$root/fuzz-campaign
summary_only=0
while getopts "t:j:o:s" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    o) out=$OPTARG ;;
    s) summary_only=1 ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=$(sed -n 's/^set(KOBRU_FUZZ_TARGETS \(.*\))$/\1/p' "$here/CMakeLists.txt")
targets=${*:-$all}
for t in $targets; do
  case " $all " in *" $t "*) ;; *) echo "unknown target '$t' (targets: $all)"; exit 2 ;; esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A target that stops (a crash, a timeout, an input over the memory limit, or
# a refused file that ends the process from inside a parallel region) is
# started again on its grown corpus until its time is up; the input is kept in
# findings/<target> (crash-*, timeout-*, oom-*, exit-<code>-*; slow-unit-* is
# the slowest input so far, over 10 s, which is no finding). A target that
# stops before it has run its corpus (a seed or kept input that crashes) is
# not started again. Leaks are not looked for: a refused file unwinds past
# what the process would have freed at its exit.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
export OMP_THREAD_LIMIT=1
fuzz_one() {
  local t=$1 end=$((SECONDS + seconds)) run=0
  rm -rf "$out/logs/$t" "$scratch/$t"
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs/$t" "$scratch/$t"
  local inputs=("$out/corpus/$t")
  for d in "$here/seeds/$t" "$here/regressions/$t"; do [ -d "$d" ] && inputs+=("$d"); done
  while [ "$SECONDS" -lt "$end" ]; do
    run=$((run + 1))
    local log=$out/logs/$t/run-$run.log
    TMPDIR=$scratch/$t KOBRU_FUZZ_EXITS=$out/findings/$t "$build/tests/fuzz/fuzz_$t" \
      -max_total_time=$((end - SECONDS)) -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 \
      -print_final_stats=1 -artifact_prefix="$out/findings/$t/" "${inputs[@]}" > "$log" 2>&1 || true
    rm -rf "${scratch:?}/$t"/*
    if ! grep -q -a INITED "$log"; then
      echo "$t: stopped before its corpus had run, see $log" >&2
      break
    fi
  done
  rm -rf "${scratch:?}/$t"
}

# The figures of a target: runs summed over its starts, the last coverage,
# features and corpus, the starts and the findings.
figures() {
  local t=$1 execs=0 last="" n
  for log in $(ls -v "$out/logs/$t"/run-*.log 2>/dev/null); do
    n=$(grep -a -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/')
    execs=$((execs + ${n:-0}))
    last=$(grep -a -E '^#[0-9]+.*cov:' "$log" | tail -1 || true)
  done
  local cov ft corp
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<< "$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<< "$last")
  corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9a-zA-Z]+).*/\1/p' <<< "$last")
  printf '%-15s runs %9d  cov %6s  ft %6s  corpus %-12s starts %3d  findings %d\n' "$t" "$execs" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}" "$(ls "$out/logs/$t" 2> /dev/null | wc -l)" \
    "$(find "$out/findings/$t" -type f ! -name 'slow-unit-*' 2> /dev/null | wc -l)"
}

if [ "$summary_only" = 1 ]; then
  for t in $targets; do figures "$t"; done
  exit 0
fi

build=$root/build-fuzz
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBRU_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "${launcher[@]}" > "$out/configure.log"
cmake --build "$build" -j "$((jobs < 3 ? jobs : 3))" > "$out/build.log"

# The case folders of the targets' processes, in memory where that can be had
# (the program opens and closes its log for every line).
scratch=$(mktemp -d /dev/shm/kobru-fuzz-campaign-XXXXXX 2> /dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  echo "$(date -u +%H:%M:%S) fuzzing $t for $seconds s"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

for t in $targets; do figures "$t"; done | tee "$out/summary.txt"
