#!/usr/bin/env bash
# A fuzz campaign of the case-file targets (README.md): builds them with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of
# their own, then runs each target for the given seconds, at most <jobs>
# targets at a time (one process each), from the seeds in seeds/<target> and
# the kept inputs in regressions/<target>.
#
#   tests/fuzz/run_campaign.sh [-t seconds] [-j jobs] [-o folder] [target ...]
#
# Defaults: 1800 seconds per target, 4 at a time, every target, the folder
# fuzz-campaign/ of the checkout. In the folder: corpus/<target> (the corpus
# grown, kept for the next campaign), findings/<target> (the crashing inputs,
# crash-*, and those that hit a timeout or the memory limit), logs/<target>.log
# (libFuzzer's log; its last "#N ... cov: ... ft: ... corp: ..." line gives the
# runs, coverage and corpus size) and summary.txt (those figures per target).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=1800
jobs=4
out=$root/fuzz-campaign
while getopts "t:j:o:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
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

build=$root/build-fuzz
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBRU_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang > "$out/configure.log"
cmake --build "$build" -j "$jobs" > "$out/build.log"

# Crashes are kept and the campaign goes on (fork mode): a refused file that
# ends the process from inside a parallel region, a timeout or an input
# asking for more memory than the limit is counted, not a reason to stop.
# Leaks are not looked for: the fatal ends unwind past what the process would
# have freed at its exit.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
fuzz_one() {
  local t=$1
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs" "$out/tmp/$t"
  local inputs=("$out/corpus/$t")
  for d in "$here/seeds/$t" "$here/regressions/$t"; do [ -d "$d" ] && inputs+=("$d"); done
  TMPDIR=$out/tmp/$t "$build/tests/fuzz/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 \
    -artifact_prefix="$out/findings/$t/" "${inputs[@]}" > "$out/logs/$t.log" 2>&1 || true
  rm -rf "$out/tmp/$t"
}
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  echo "$(date -u +%H:%M:%S) fuzzing $t for $seconds s"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

{
  echo "target  last libFuzzer status line  /  findings (files in findings/<target>)"
  for t in $targets; do
    line=$(grep -a -E '^#[0-9]+' "$out/logs/$t.log" | tail -1 || true)
    echo "$t: ${line:-no status line}  /  findings: $(find "$out/findings/$t" -type f | wc -l)"
  done
} | tee "$out/summary.txt"
